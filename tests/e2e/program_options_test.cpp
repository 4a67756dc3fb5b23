// Every program's --help, --version and wrong command lines, run as a sysop types them: the
// help fits 80 columns and ends with where to report bugs, the version is the one version with
// the licence line, and a wrong option is named as it was typed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gramble_version.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Ran {
  int status;
  std::string out, err;
};

// The program run with its standard input empty, and what it wrote on each stream.
Ran RunProgram(const std::string& program, const std::vector<std::string>& args) {
  testing::TempDir dir;
  std::string command = "'" + program + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " < /dev/null > '" + dir.Path("out") + "' 2> '" + dir.Path("err") + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(dir.Path("out")),
          ReadWhole(dir.Path("err"))};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Program {
  const char* name;
  const char* binary;
};
constexpr Program kPrograms[] = {
    {"gramble", GRAMBLE_BINARY},
    {"gramble-league", GRAMBLE_LEAGUE_BINARY},
    {"nodeprep", NODEPREP_BINARY},
};

TEST(ProgramOptions, HelpFitsEightyColumnsAndEndsWithWhereToReportBugs) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const Ran help = RunProgram(program.binary, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.err, "");
    const std::vector<std::string> lines = Lines(help.out);
    ASSERT_GT(lines.size(), 2u) << help.out;
    EXPECT_NE(lines.front().find(program.name), std::string::npos) << lines.front();
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(lines.back(), kGrambleBugReports);
  }
}

TEST(ProgramOptions, VersionIsTheOneVersionWithTheLicenceLine) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const Ran version = RunProgram(program.binary, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out,
              std::string(program.name) + " " + kGrambleVersion + "\n" + kGrambleLicence + "\n");
  }
}

// A wrong command line: status 2, the mistake named on the first line of standard error as it
// was typed, the usage after it, nothing on standard output.
TEST(ProgramOptions, AWrongCommandLineNamesTheMistakeAsTyped) {
  struct Case {
    const char* binary;
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {GRAMBLE_BINARY, {"--version=1"}, "gramble: option --version takes no value: --version=1"},
      {GRAMBLE_BINARY, {"door.cfg", "--bogus"}, "gramble: unknown option --bogus"},
      {GRAMBLE_LEAGUE_BINARY, {"--bogus"}, "gramble-league: unknown option --bogus"},
      {GRAMBLE_LEAGUE_BINARY,
       {"league.cfg", "--version"},
       "gramble-league: unknown option --version"},
      {GRAMBLE_LEAGUE_BINARY, {"league.cfg", "sned"}, "gramble-league: unknown command 'sned'"},
      {GRAMBLE_LEAGUE_BINARY,
       {"league.cfg"},
       "gramble-league: a command is missing after the configuration file"},
      {NODEPREP_BINARY, {"--bogus"}, "nodeprep: unknown option --bogus"},
      {NODEPREP_BINARY, {"/bbs/doors"}, "nodeprep: unexpected word /bbs/doors"},
  };
  for (const Case& c : cases) {
    std::string trace = c.binary;
    for (const std::string& arg : c.args) trace += " " + arg;
    SCOPED_TRACE(trace);
    const Ran wrong = RunProgram(c.binary, c.args);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    const std::vector<std::string> lines = Lines(wrong.err);
    ASSERT_GT(lines.size(), 1u) << wrong.err;
    EXPECT_EQ(lines[0], c.first_line);
    EXPECT_EQ(lines[1].rfind("Usage: ", 0), 0u) << lines[1];
  }
}

}  // namespace
}  // namespace gramble
