// A sysop's mistakes in setting the door up, through the built door as a BBS starts it: what
// standard error says, the exit status, the error log's line and what the caller is shown,
// and that no file of the BBS or the door is written besides the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "doorkit/session.h"
#include "gramble_version.h"
#include "tests/e2e/door_process.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

namespace fs = std::filesystem;

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the door in dir with standard input from /dev/null and standard output and error on
// pipes of their own, as a BBS that logs its doors' output does; with terminal, standard input
// and output are a raw terminal of 80 by 25 (the sysop's at a LOCAL session, the caller's
// connection with --stdio) and out is what it was sent. Its clock runs twenty times as fast, so
// that the pauses the sysop is given to read a notice pass quickly.
Finished RunDoor(const std::vector<std::string>& args, const std::string& dir,
                 bool terminal = false, const std::vector<std::string>& env = {}) {
  int out[2];
  int err[2];
  if (pipe(err) != 0) return {};
  int slave = -1;
  if (terminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&out[0], &slave, nullptr, &raw, &size) != 0) return {};
    out[1] = slave;
  } else if (pipe(out) != 0) {
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = terminal ? slave : open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (testing::FaketimeInstalled()) {
      testing::RemoveFaketimeFiles(getpid());
      for (const std::string& e : testing::FaketimeEnvironment("+0 x20")) {
        putenv(strdup(e.c_str()));
      }
    }
    // NAME=value sets a variable, NAME alone takes it away.
    for (const std::string& each : env) {
      const auto equals = each.find('=');
      if (equals == std::string::npos) {
        unsetenv(each.c_str());
      } else {
        setenv(each.substr(0, equals).c_str(), each.substr(equals + 1).c_str(), 1);
      }
    }
    std::vector<std::string> words{GRAMBLE_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Finished result;
  pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[] = {&result.out, &result.err};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int open_pipes = 2;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  if (open_pipes > 0) kill(pid, SIGKILL);
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  testing::RemoveFaketimeFiles(pid);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file under dir with its contents.
std::map<std::string, std::string> FilesUnder(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), dir).string()] = ReadWhole(entry.path());
    }
  }
  return files;
}

std::string WithDir(std::string text, const std::string& dir) {
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
    text.replace(at, 5, dir);
  }
  return text;
}

// The shipped sample with line n replaced (0: none); lines after `keep` left out (0: all).
std::string SampleConfig(int n = 0, const std::string& line = "", int keep = 0) {
  std::ifstream sample(std::string(GRAMBLE_DATA_DIR) + "/DOORSYS.CFG", std::ios::binary);
  std::string text;
  std::string each;
  for (int i = 1; std::getline(sample, each); ++i) {
    if (keep > 0 && i > keep) break;
    text += (i == n ? line : each) + "\n";
  }
  return text;
}

// A DOOR32.SYS as a BBS whose doors run on standard input and output writes it.
constexpr char kStdioDoor32[] =
    "2\r\n-1\r\n38400\r\nLine BBS\r\n1\r\nPat Caller\r\nPat\r\n20\r\n"
    "45\r\n1\r\n2\r\n";

struct Mistake {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files{};  // written into the working directory
  // The dictionary, its index and the instructions copied into this subdirectory ("." the
  // working directory itself; "": nowhere), all but left_out.
  std::string shipped_in{};
  std::string left_out{};
  int status = kExitFailed;
  std::vector<std::string> err{};  // whole lines of standard error, before any usage text
  bool usage = false;              // the usage text follows them
  bool terminal = false;           // standard input and output a terminal (LOCAL)
  std::string log{};               // VSTBAR.ERR's one line (a regular expression); "": none
  std::string caller{};            // on standard output, the caller's connection with --stdio
  std::vector<std::string> env{};  // NAME=value set, NAME taken away, for the door
};

// The DOOR.SYS of the runs' caller, its first line port.
std::string CallerDoorSys(const std::string& port) {
  testing::TempDir scratch;
  testing::WriteCallerDoorSys(scratch.Path("DOOR.SYS"), port, "Y");
  return ReadWhole(scratch.Path("DOOR.SYS"));
}

// The shipped sample naming drop_file on line 1, with line n replaced (0: none).
std::string SampleFor(const std::string& drop_file, int n = 0, const std::string& line = "") {
  std::istringstream sample(SampleConfig(1, drop_file));
  std::string text;
  std::string each;
  for (int i = 1; std::getline(sample, each); ++i) text += (i == n ? line : each) + "\n";
  return text;
}

constexpr char kCallerTold[] = "GRAMBLE could not start (or go on); please tell the sysop.\r\n";

constexpr char kWhen[] = " ON \\d\\d-\\d\\d-\\d{4} AT \\d\\d:\\d\\d:\\d\\d\r\n";

std::vector<Mistake> Mistakes() {
  return {
      {.name = "NoWordsAtAll", .args = {}, .status = kExitUsage, .usage = true},
      {.name = "UnknownOption",
       .args = {"node1.cfg", "--frobnicate"},
       .status = kExitUsage,
       .err = {"gramble: unknown option --frobnicate"},
       .usage = true},
      {.name = "OptionWithoutItsValue",
       .args = {"-D"},
       .status = kExitUsage,
       .err = {"gramble: option -D needs a value"},
       .usage = true},
      // LOCAL needs a terminal to play at, and the BBS's connection is not one.
      {.name = "LocalWithoutATerminal",
       .args = {"LOCAL"},
       .status = kExitUsage,
       .err = {"gramble: LOCAL plays at this terminal, and standard input and output are not "
               "one: run it from a terminal, not from cron or a script"}},
      {.name = "LocalWithStdio",
       .args = {"--local", "--stdio"},
       .status = kExitUsage,
       .err = {"gramble: LOCAL (--local) and /FD (--stdio) do not go together: LOCAL plays at "
               "this terminal, /FD on the BBS's connection"},
       .usage = true},
      {.name = "LocalWithFdOnATerminal",
       .args = {"door.cfg", "LOCAL", "/FD"},
       .status = kExitUsage,
       .err = {"gramble: LOCAL (--local) and /FD (--stdio) do not go together: LOCAL plays at "
               "this terminal, /FD on the BBS's connection"},
       .usage = true,
       .terminal = true},
      {.name = "OptionValueWhereNoneIsTaken",
       .args = {"--version=1"},
       .status = kExitUsage,
       .err = {"gramble: option --version takes no value: --version=1"},
       .usage = true},
      {.name = "LocalWithSocket",
       .args = {"--local", "--socket", "5"},
       .status = kExitUsage,
       .err = {"gramble: --socket names the caller's connection: it does not go with LOCAL "
               "(--local)"},
       .usage = true},
      {.name = "CheckWithoutConfiguration",
       .args = {"--check"},
       .status = kExitUsage,
       .err = {"gramble: --check wants the configuration file: gramble --check CONFIG [-D PATH]"}},
      {.name = "HelpIsNoMistake", .args = {"--help"}, .status = 0},
      {.name = "OldHelpWord", .args = {"/?"}, .status = 0},
      {.name = "MissingConfiguration",
       .args = {"node1.cfg"},
       .err = {"gramble: cannot open configuration file node1.cfg: No such file or directory"},
       .log = "Vestibar: ERROR #  53  in Line 5 "},
      {.name = "DropFileOnLineOneMissing",
       .args = {"node1.cfg"},
       .files = {{"node1.cfg", SampleConfig(1, "{dir}/node9/DOOR.SYS")}},
       .err = {"gramble: cannot open drop file {dir}/node9/DOOR.SYS (node1.cfg line 1): No such "
               "file or directory"},
       .log = "Vestibar: ERROR #  53  in Line 30 "},
      {.name = "DosPathOnLineOne",
       .args = {"node1.cfg"},
       .files = {{"node1.cfg", SampleConfig(1, "C:\\BBS\\NODE1\\DOOR.SYS")}},
       .err = {"gramble: node1.cfg line 1: C:\\BBS\\NODE1\\DOOR.SYS read as /BBS/NODE1/DOOR.SYS",
               "gramble: cannot open drop file /BBS/NODE1/DOOR.SYS (node1.cfg line 1): No such "
               "file or directory"},
       .log = "Vestibar: ERROR #  53  in Line 30 "},
      {.name = "DropFileOptionMissingUnderStdio",
       .args = {"-D", "{dir}/DOOR.SYS", "--stdio"},
       .err = {"gramble: cannot open drop file {dir}/DOOR.SYS (-D): No such file or directory"},
       .log = "Vestibar: ERROR #  53  in Line 30 ",
       .caller = "GRAMBLE could not start (or go on); please tell the sysop.\r\n"},
      {.name = "NoConfigurationAndNoDropFile",
       .args = {"--stdio"},
       .err = {"gramble: no configuration file named: give CONFIG or -D PATH (see gramble "
               "--help)"},
       .caller = "GRAMBLE could not start (or go on); please tell the sysop.\r\n"},
      {.name = "NotADropFile",
       .args = {"node1.cfg"},
       .files = {{"node1.cfg", SampleConfig(1, "/bbs/node1/USER.TXT")}},
       .err = {"gramble: /bbs/node1/USER.TXT (node1.cfg line 1) is not a drop file the door "
               "knows: DOOR.SYS, DOOR32.SYS, DORINFOx.DEF, PCBOARD.SYS, USERS.SYS, "
               "CALLINFO.BBS, USERINFO.DAT, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"}},
      {.name = "Door32OfAStdioBbsWithoutStdio",
       .args = {"-D", "{dir}/door32.sys"},
       .files = {{"door32.sys", kStdioDoor32}},
       .err = {"gramble: the caller's descriptor -1 in {dir}/door32.sys is not open: use --stdio "
               "(or /FD) for a BBS that connects doors by standard input and output"},
       .log = "Vestibar: ERROR #  52  in Line 32 "},
      {.name = "ShortConfigurationAndMissingDropFile",
       .args = {"node1.cfg", "-D", "{dir}/DOOR.SYS"},
       .files = {{"node1.cfg", SampleConfig(0, "", 3)}},
       .err = {"gramble: node1.cfg has 3 lines; lines 4 to the end take their defaults",
               "gramble: cannot open drop file {dir}/DOOR.SYS (-D): No such file or directory"},
       .log = "Vestibar: ERROR #  53  in Line 30 "},
      {.name = "LocalWithoutTheDictionary",
       .args = {"--local", "--data", "{dir}/share"},
       .shipped_in = "share",
       .left_out = "brimlow.dic",
       .err = {"gramble: brimlow.dic not found in {dir}/share"},
       .terminal = true,
       .log = "Vestibar: ERROR #  53  in Line 1302 "},
      {.name = "LocalWithTwentyLinesAndNoDictionaryIndex",
       .args = {"node1.cfg", "LOCAL"},
       .files = {{"node1.cfg", SampleConfig(0, "", 20)}},
       .err = {"gramble: node1.cfg has 20 lines; the game's settings start at line 5, so lines "
               "21 to 35 take their defaults",
               "gramble: BRIMLOW.DIX not found in {dir}"},
       .terminal = true,
       .log = "Vestibar: ERROR #  53  in Line 1301 "},
      // The BBS has not written the drop file yet: nothing is played, nothing written.
      {.name = "EmptyDropFileUnderStdio",
       .args = {"-D", "{dir}/DOOR.SYS", "--stdio"},
       .files = {{"DOOR.SYS", ""}},
       .err = {"gramble: the drop file {dir}/DOOR.SYS (-D) is empty: the BBS has not written it "
               "for this call"},
       .log = "Vestibar: ERROR #  62  in Line 30 ",
       .caller = kCallerTold},
      {.name = "EmptyDoor32Sys",
       .args = {"door.cfg"},
       .files = {{"door.cfg", SampleFor("{dir}/door32.sys")}, {"door32.sys", "\r\n\r\n"}},
       .err = {"gramble: the drop file {dir}/door32.sys (door.cfg line 1) is empty: the BBS has "
               "not written it for this call"},
       .log = "Vestibar: ERROR #  62  in Line 32 "},
      {.name = "BlankConfigurationLine",
       .args = {"door.cfg", "--stdio"},
       .files = {{"door.cfg", SampleFor("{dir}/DOOR.SYS", 12, "   ")},
                 {"DOOR.SYS", CallerDoorSys("COM1:")}},
       .err = {"gramble: door.cfg line 12 is blank: each line holds one setting in its order, "
               "so it moves every later one; remove it or write the setting there"},
       .log = "Vestibar: ERROR #  5  in Line 5 ",
       .caller = kCallerTold},
      {.name = "NodePlaceholderLeftEmpty",
       .args = {"door.cfg"},
       .files = {{"door.cfg", SampleFor("{dir}/node%PCBNODE%/door32.sys")}},
       .err = {"gramble: door.cfg line 1: %PCBNODE% came out empty: give -N NODE (the node "
               "number) or set PCBNODE"},
       .log = "Vestibar: ERROR #  64  in Line 5 ",
       .env = {"PCBNODE"}},
      {.name = "SerialDeviceMissing",
       .args = {"door.cfg"},
       .files = {{"door.cfg", SampleFor("{dir}/DOOR.SYS")}, {"DOOR.SYS", CallerDoorSys("COM1:")}},
       .err = {"gramble: serial port 1: {dir}/ttyUSB9 (GRAMBLE_COM1) cannot be opened: No such "
               "file or directory"},
       .log = "Vestibar: ERROR #  68  in Line 0 ",
       .env = {"GRAMBLE_COM1={dir}/ttyUSB9"}},
      {.name = "SerialDeviceNotATerminal",
       .args = {"door.cfg"},
       .files = {{"door.cfg", SampleFor("{dir}/DOOR.SYS")},
                 {"DOOR.SYS", CallerDoorSys("COM1:")},
                 {"plain", "not a device"}},
       .err = {"gramble: serial port 1: {dir}/plain (GRAMBLE_COM1) is not a terminal"},
       .log = "Vestibar: ERROR #  68  in Line 0 ",
       .env = {"GRAMBLE_COM1={dir}/plain"}},
      // /DF meant /FD: read as the IRQ word as ever, so the caller is looked for on COM1.
      {.name = "IrqWordWithoutDigits",
       .args = {"door.cfg", "/DF"},
       .files = {{"door.cfg", SampleFor("{dir}/DOOR.SYS")}, {"DOOR.SYS", CallerDoorSys("COM1:")}},
       .err = {"gramble: /DF read as an IRQ number; did you mean /FD?",
               "gramble: serial port 1: {dir}/ttyS0 (GRAMBLE_COM1) cannot be opened: No such file "
               "or directory"},
       .log = "Vestibar: ERROR #  68  in Line 0 ",
       .env = {"GRAMBLE_COM1={dir}/ttyS0"}},
      {.name = "SocketNotOpen",
       .args = {"-D", "{dir}/DOOR.SYS", "--socket", "9"},
       .files = {{"DOOR.SYS", CallerDoorSys("COM1:")}},
       .err = {"gramble: the caller's descriptor 9 (--socket) is not open"},
       .log = "Vestibar: ERROR #  52  in Line 30 "},
      {.name = "SocketOfAnotherKind",
       .args = {"-D", "{dir}/DOOR.SYS", "--socket", "0"},
       .files = {{"DOOR.SYS", CallerDoorSys("COM1:")}},
       .err = {"gramble: the caller's descriptor 0 (--socket) is neither a socket nor a terminal"},
       .log = "Vestibar: ERROR #  54  in Line 30 "},
      // Port 1 of the loopback: nothing listens there.
      {.name = "ConnectRefused",
       .args = {"-D", "{dir}/DOOR.SYS", "--connect", "127.0.0.1:1"},
       .files = {{"DOOR.SYS", CallerDoorSys("COM1:")}},
       .err = {"gramble: cannot connect to 127.0.0.1:1 (--connect): Connection refused"},
       .log = "Vestibar: ERROR #  68  in Line 30 "},
      // The door fails after it has drawn its title: the caller's line is the last they see.
      {.name = "StdioCallerWithoutTheDictionary",
       .args = {"door.cfg", "--stdio", "--data", "{dir}/share"},
       .files = {{"door.cfg", SampleFor("{dir}/DOOR.SYS")}, {"DOOR.SYS", CallerDoorSys("COM1:")}},
       .shipped_in = "share",
       .left_out = "brimlow.dic",
       .err = {"gramble: brimlow.dic not found in {dir}/share"},
       .terminal = true,
       .log = "Vestibar: ERROR #  53  in Line 1302 ",
       .caller = kCallerTold},
      {.name = "MalformedBlackoutEntry",
       .args = {"node1.cfg", "LOCAL"},
       .files = {{"node1.cfg", SampleConfig(26, "2300/0100   ; all night")}},
       .shipped_in = ".",
       .err = {"gramble: blackout period \"2300/0100\" on line 26 of node1.cfg is not HHMM/HHMM "
               "within one day"},
       .terminal = true,
       .log = "Vestibar: blackout period \"2300/0100\" on line 26 of node1\\.cfg is not "
              "HHMM/HHMM within one day"},
  };
}

void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

class SysopMistakeTest : public ::testing::TestWithParam<Mistake> {};

TEST_P(SysopMistakeTest, SaysWhatToMendAndWritesNothingElse) {
  const Mistake& m = GetParam();
  testing::TempDir dir;
  for (const auto& [name, text] : m.files) {
    const fs::path path = dir.Path(name);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << WithDir(text, dir.Path());
  }
  if (!m.shipped_in.empty()) {
    fs::create_directories(dir.Path(m.shipped_in));
    for (const char* name : {"brimlow.dic", "BRIMLOW.DIX", "GRAMBLE.INS"}) {
      if (name == m.left_out) continue;
      fs::copy_file(std::string(GRAMBLE_DATA_DIR) + "/" + name,
                    fs::path(dir.Path(m.shipped_in)) / name);
    }
  }
  std::vector<std::string> args;
  for (const std::string& a : m.args) args.push_back(WithDir(a, dir.Path()));
  const auto before = FilesUnder(dir.Path());

  std::vector<std::string> env;
  for (const std::string& e : m.env) env.push_back(WithDir(e, dir.Path()));
  const Finished run = RunDoor(args, dir.Path(), m.terminal, env);
  EXPECT_EQ(run.status, m.status);

  std::string expected_err;
  for (const std::string& line : m.err) expected_err += WithDir(line, dir.Path()) + "\n";
  if (m.usage) expected_err += DoorUsage();
  EXPECT_EQ(run.err, expected_err);
  if (m.status == 0) {
    EXPECT_EQ(run.out, DoorUsage() + "\n" + kGrambleBugReports + "\n")
        << "the help on standard output, and nothing else";
  } else if (!m.caller.empty()) {
    EXPECT_TRUE(run.out.ends_with(m.caller)) << run.out;
  } else if (!m.terminal) {
    EXPECT_EQ(run.out, "") << "nothing for a caller who is not on standard output";
  }

  auto after = FilesUnder(dir.Path());
  if (m.log.empty()) {
    EXPECT_EQ(after.count("VSTBAR.ERR"), 0u) << after["VSTBAR.ERR"];
  } else {
    const std::string log = after["VSTBAR.ERR"];
    EXPECT_TRUE(std::regex_match(log, std::regex(m.log + " ?" + kWhen))) << log;
  }
  after.erase("VSTBAR.ERR");
  EXPECT_EQ(after, before) << "a file written besides the error log";
}

// gramble --check on a door directory set up as a BBS node: every setting with its line, the
// drop file's caller, the shipped files found, exit 0, and nothing written.
TEST(SetupCheck, AGoodSetupShowsEverySettingAndWouldStart) {
  testing::TempDir dir;
  testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir.Path(), dir.Path("DOOR.SYS"), "Check BBS");
  testing::WriteCallerDoorSys(dir.Path("DOOR.SYS"), "COM0:STDIO", "Y");
  const auto before = FilesUnder(dir.Path());
  const Finished run = RunDoor({"--check", "GRAMBLE.CFG"}, dir.Path());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  for (const std::string& line :
       {"GRAMBLE.CFG line 1  drop file  " + dir.Path("DOOR.SYS"),
        std::string("GRAMBLE.CFG line 2  BBS name  Check BBS"),
        std::string("GRAMBLE.CFG line 6  games per day  "),
        std::string("GRAMBLE.CFG line 25  blackout period 1  XXXX/YYYY"),
        "drop file " + dir.Path("DOOR.SYS") + ": caller \"Pat Caller\", node 2, 45 minutes left",
        std::string("the caller: on standard input and output"),
        "brimlow.dic: " + dir.Path("brimlow.dic"),
        std::string("no problem found: a session would start")}) {
    SCOPED_TRACE(line);
    // The columns are padded: the words of the line in order, each gap one or more blanks.
    std::string pattern;
    for (char c : line) {
      pattern += c == ' '                                      ? std::string(" +")
                 : std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c)
                                                               : std::string("\\") + c;
    }
    EXPECT_TRUE(std::regex_search(run.out, std::regex("(^|\n)" + pattern))) << run.out;
  }
  EXPECT_EQ(run.out.find("problem:"), std::string::npos) << run.out;
  EXPECT_EQ(FilesUnder(dir.Path()), before) << "--check wrote a file";
}

// A setup with several mistakes: each is one problem line, the check goes on past each, and the
// exit status says a session would not start.
TEST(SetupCheck, ABrokenSetupListsEveryProblem) {
  testing::TempDir dir;
  // Line 1 a drop file that is not there, line 25 a blackout past midnight; no shipped files.
  std::istringstream sample(SampleConfig(1, dir.Path("node7/DOOR.SYS")));
  std::string config;
  std::string each;
  for (int n = 1; std::getline(sample, each); ++n) config += (n == 25 ? "2300/0100" : each) + "\n";
  std::ofstream(dir.Path("door.cfg"), std::ios::binary) << config;
  const auto before = FilesUnder(dir.Path());
  const Finished run = RunDoor({"--check", "door.cfg", "--data", dir.Path("share")}, dir.Path());
  EXPECT_EQ(run.status, 1) << run.out;
  for (const std::string& problem :
       {"problem: cannot open drop file " + dir.Path("node7/DOOR.SYS") +
            ": No such file or directory",
        std::string("problem: door.cfg line 25: blackout period \"2300/0100\" is not HHMM/HHMM "
                    "within one day"),
        "problem: brimlow.dic not found in " + dir.Path("share"),
        std::string("4 problems: a session would not start")}) {
    EXPECT_NE(run.out.find(problem), std::string::npos) << problem << "\n" << run.out;
  }
  EXPECT_EQ(FilesUnder(dir.Path()), before) << "--check wrote a file";
}

// The mistakes a session stops for are problems of the check too, named as the session names
// them, and exit 1.
TEST(SetupCheck, TheSessionsMistakesAreItsProblems) {
  testing::TempDir dir;
  std::ofstream(dir.Path("DOOR.SYS"), std::ios::binary) << "\r\n";
  const struct {
    const char* name;
    std::string config;
    std::string problem;
    const char* count;  // the problems found: the drop file is empty in every case
  } cases[] = {
      {"a blank line", SampleFor(dir.Path("DOOR.SYS"), 9, ""), "problem: door.cfg line 9 is blank",
       "2 problems"},
      {"an empty drop file", SampleFor(dir.Path("DOOR.SYS")),
       "problem: the drop file " + dir.Path("DOOR.SYS") + " is empty", "1 problem"},
      {"a node placeholder", SampleFor(dir.Path("n%PCBNODE%/DOOR.SYS")),
       "problem: door.cfg line 1: %PCBNODE% came out empty", "1 problem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir.Path("door.cfg"), std::ios::binary) << c.config;
    const auto before = FilesUnder(dir.Path());
    const Finished run = RunDoor({"--check", "door.cfg", "--data", GRAMBLE_DATA_DIR}, dir.Path(),
                                 false, {"PCBNODE"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(c.problem), std::string::npos) << run.out;
    // The settings are shown all the same, down to the character set's line.
    EXPECT_NE(run.out.find("door.cfg line 36"), std::string::npos) << run.out;
    // No problem more: the lines after it are read where a session reads them.
    EXPECT_NE(run.out.find(std::string("\n") + c.count + ": a session would not start"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(FilesUnder(dir.Path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Setup, SysopMistakeTest, ::testing::ValuesIn(Mistakes()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gramble
