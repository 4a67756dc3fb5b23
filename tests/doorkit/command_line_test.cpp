#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doorkit/session.h"

namespace gramble {
namespace {

// The options of today, the old words and both together, against the session they ask for.
TEST(DoorArguments, OptionsAndOldWordsGiveTheSettings) {
  constexpr std::optional<CallerCharset> kNone;
  constexpr std::optional<int> kNoNode;
  struct Case {
    std::vector<std::string> words;
    std::string config, drop_file, data;
    bool local, fossil;
    int irq;
    std::optional<CallerCharset> charset;
    std::optional<int> node;
  } cases[] = {
      {{"node1.cfg", "/FD"}, "node1.cfg", "", "", false, true, 0, kNone, kNoNode},
      {{"node1.cfg", "LOCAL", "utf8"},
       "node1.cfg",
       "",
       "",
       true,
       false,
       0,
       CallerCharset::kUtf8,
       kNoNode},
      {{"-D", "/bbs/n2/DOOR.SYS", "--stdio"},
       "",
       "/bbs/n2/DOOR.SYS",
       "",
       false,
       true,
       0,
       kNone,
       kNoNode},
      {{"--dropfile=/bbs/door32.sys", "-N", "3"},
       "",
       "/bbs/door32.sys",
       "",
       false,
       false,
       0,
       kNone,
       3},
      {{"-N7", "node.cfg"}, "node.cfg", "", "", false, false, 0, kNone, 7},
      {{"node1.cfg", "-D", "/x/DOOR.SYS", "/5"},
       "node1.cfg",
       "/x/DOOR.SYS",
       "",
       false,
       false,
       5,
       kNone,
       kNoNode},
      {{"--local", "--data", "/opt/g/share/gramble"},
       "",
       "",
       "/opt/g/share/gramble",
       true,
       false,
       0,
       kNone,
       kNoNode},
      // The option wins over the old word.
      {{"g.cfg", "CP437", "--charset", "utf8"},
       "g.cfg",
       "",
       "",
       false,
       false,
       0,
       CallerCharset::kUtf8,
       kNoNode},
      {{"--charset=DETECT", "g.cfg"},
       "g.cfg",
       "",
       "",
       false,
       false,
       0,
       CallerCharset::kDetect,
       kNoNode},
      // A Linux path with slashes after the options stays the configuration file.
      {{"--stdio", "/bbs/doors/g.cfg"}, "/bbs/doors/g.cfg", "", "", false, true, 0, kNone, kNoNode},
      {{"g.cfg", "--", "LOCAL"}, "g.cfg", "", "", true, false, 0, kNone, kNoNode},
      // An IRQ word that holds no number is still the IRQ word (0).
      {{"g.cfg", "/DF"}, "g.cfg", "", "", false, false, 0, kNone, kNoNode},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& w : c.words) trace += w + " ";
    SCOPED_TRACE(trace);
    const DoorArguments parsed = ParseDoorArguments(c.words);
    ASSERT_EQ(parsed.action, DoorArguments::kRun) << parsed.error;
    const CommandLine& line = parsed.line;
    EXPECT_EQ(line.ConfigFile, c.config);
    EXPECT_EQ(line.DropFile, c.drop_file);
    EXPECT_EQ(line.DataDir, c.data);
    EXPECT_EQ(line.Local, c.local);
    EXPECT_EQ(line.OnStandardIo, c.fossil);
    EXPECT_EQ(line.IrqOverride, c.irq);
    EXPECT_EQ(line.Charset, c.charset);
    EXPECT_EQ(line.Node, c.node);
  }
}

// Help, version and every wrong command line are told apart before any session starts.
TEST(DoorArguments, HelpVersionAndWrongCommandLines) {
  struct Case {
    std::vector<std::string> words;
    DoorArguments::Action action;
    std::string error;
  } cases[] = {
      {{"--help"}, DoorArguments::kHelp, ""},
      {{"-h"}, DoorArguments::kHelp, ""},
      {{"/?"}, DoorArguments::kHelp, ""},
      {{"node1.cfg", "/?"}, DoorArguments::kHelp, ""},
      {{"--version"}, DoorArguments::kVersion, ""},
      {{"-V"}, DoorArguments::kVersion, ""},
      {{}, DoorArguments::kWrongUsage, ""},
      {{"--frobnicate"}, DoorArguments::kWrongUsage, "unknown option --frobnicate"},
      {{"node1.cfg", "-x"}, DoorArguments::kWrongUsage, "unknown option -x"},
      // Each mistake named by the option as it was typed.
      {{"-D"}, DoorArguments::kWrongUsage, "option -D needs a value"},
      {{"g.cfg", "--node"}, DoorArguments::kWrongUsage, "option --node needs a value"},
      {{"g.cfg", "--dropf"}, DoorArguments::kWrongUsage, "option --dropf needs a value"},
      {{"--version=1"}, DoorArguments::kWrongUsage, "option --version takes no value: --version=1"},
      {{"--hel=x"}, DoorArguments::kWrongUsage, "option --hel takes no value: --hel=x"},
      {{"--bogus=1"}, DoorArguments::kWrongUsage, "unknown option --bogus=1"},
      {{"-N7", "-q"}, DoorArguments::kWrongUsage, "unknown option -q"},
      {{"--local", "-qV"}, DoorArguments::kWrongUsage, "unknown option -q"},
      {{"--socket", "five"},
       DoorArguments::kWrongUsage,
       "--socket wants the connection's descriptor number, not 'five'"},
      {{"--connect", "localhost"},
       DoorArguments::kWrongUsage,
       "--connect wants HOST:PORT (such as 127.0.0.1:2323), not 'localhost'"},
      {{"--connect", "127.0.0.1:99999"},
       DoorArguments::kWrongUsage,
       "--connect wants HOST:PORT (such as 127.0.0.1:2323), not '127.0.0.1:99999'"},
      {{"--socket", "5", "--connect", "127.0.0.1:2323"},
       DoorArguments::kWrongUsage,
       "--socket and --connect each name the caller's connection: give one"},
      {{"-N", "two"},
       DoorArguments::kWrongUsage,
       "-N/--node wants a node number from 1 to 32767, not 'two'"},
      {{"-N", "0"},
       DoorArguments::kWrongUsage,
       "-N/--node wants a node number from 1 to 32767, not '0'"},
      {{"-N", "40000"},
       DoorArguments::kWrongUsage,
       "-N/--node wants a node number from 1 to 32767, not '40000'"},
      {{"--charset", "latin1", "g.cfg"},
       DoorArguments::kWrongUsage,
       "--charset wants cp437, utf8 or detect, not 'latin1'"},
      {{"--stdio=yes"}, DoorArguments::kWrongUsage, "option --stdio takes no value: --stdio=yes"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& w : c.words) trace += w + " ";
    SCOPED_TRACE(trace);
    const DoorArguments parsed = ParseDoorArguments(c.words);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// The caller's connection named on the command line, as a number or the host's port.
TEST(DoorArguments, SocketAndConnectNameTheConnection) {
  const DoorArguments socket = ParseDoorArguments({"door.cfg", "--socket", "7"});
  ASSERT_EQ(socket.action, DoorArguments::kRun) << socket.error;
  EXPECT_EQ(socket.line.Socket, std::optional<int>(7));
  EXPECT_EQ(socket.line.Connect, "");
  const DoorArguments connect = ParseDoorArguments({"--connect=127.0.0.1:2323", "door.cfg"});
  ASSERT_EQ(connect.action, DoorArguments::kRun) << connect.error;
  EXPECT_EQ(connect.line.Connect, "127.0.0.1:2323");
  EXPECT_FALSE(connect.line.Socket);
  EXPECT_EQ(connect.line.ConfigFile, "door.cfg");
}

// An IRQ word whose characters after "/" or "*" are no number: read as ever, and named with
// what it was likely meant to be.
TEST(DoorArguments, AnIrqWordWithoutDigitsIsNamed) {
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> notes;
  } cases[] = {
      {{"g.cfg", "/DF"}, {"/DF read as an IRQ number; did you mean /FD?"}},
      {{"g.cfg", "/df"}, {"/df read as an IRQ number; did you mean /FD?"}},
      {{"g.cfg", "/LOCAL"}, {"/LOCAL read as an IRQ number; did you mean LOCAL?"}},
      {{"g.cfg", "*x"}, {"*x read as an IRQ number; did you mean *n, n the IRQ's digits?"}},
      {{"g.cfg", "/5"}, {}},
      {{"g.cfg", "*12"}, {}},
      {{"g.cfg", "/FD"}, {}},
      {{"g.cfg", "%IRQ%"}, {}},
      // The configuration's own path is no IRQ word.
      {{"/bbs/doors/g.cfg", "LOCAL"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[1]);
    const DoorArguments parsed = ParseDoorArguments(c.words);
    ASSERT_EQ(parsed.action, DoorArguments::kRun) << parsed.error;
    EXPECT_EQ(parsed.line.Notes, c.notes);
  }
}

}  // namespace
}  // namespace gramble
