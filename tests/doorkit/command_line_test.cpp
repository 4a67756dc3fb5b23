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
      {{"-D"}, DoorArguments::kWrongUsage, "option -D/--dropfile needs a value"},
      {{"g.cfg", "--node"}, DoorArguments::kWrongUsage, "option -N/--node needs a value"},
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
      {{"--stdio=yes"}, DoorArguments::kWrongUsage, "unknown option --stdio=yes"},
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

}  // namespace
}  // namespace gramble
