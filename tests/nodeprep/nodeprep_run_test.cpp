// Runs of the real nodeprep binary: scripted answers in, IBBSNODE.HUB bytes and exit status out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>

#include "run_nodeprep.h"
#include "temp_directory.h"

namespace gramble::testing {
namespace {

constexpr int kCreated = 0;
constexpr int kAborted = 1;
constexpr int kFailed = 2;

// The answers of a node without a front-end mailer that ends the door questions at once, and
// the line they give.
constexpr char kPlainEntry[] = "001\ntx\nGramble Test BBS\nn\nq\n";
constexpr char kPlainLine[] =
    "001 TX  GRAMBLE TEST BBS                    N N N zzzz:xxxx/yyy zzzz:xxxx/yyy "
    "NNNNNNNNNNNNNNNNNNNNNNN";

std::string Lines(std::initializer_list<std::string> lines) {
  std::string script;
  for (const std::string& line : lines) script += line + "\n";
  return script;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class NodeprepRunTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    net_ = Path("Net Hub");  // mixed case and a blank: used as typed
    std::filesystem::create_directory(net_);
    hub_ = net_ + "/IBBSNODE.HUB";
  }

  RunResult Run(const std::string& input) { return RunNodeprep(dir_.string(), input); }

  std::string net_;
  std::string hub_;
};

TEST_F(NodeprepRunTest, DirectoryWithOrWithoutItsSeparator) {
  for (const char* separator : {"", "/", "\\"}) {
    SCOPED_TRACE(separator);
    std::filesystem::remove(hub_);
    const RunResult run = Run(net_ + separator + "\n" + kPlainEntry + "n\n");
    EXPECT_EQ(run.exit_status, kCreated) << run.errors;
    EXPECT_EQ(ReadFile(hub_), std::string(kPlainLine) + "\r\n");
    EXPECT_EQ(Names(net_), std::set<std::string>{"IBBSNODE.HUB"});
    EXPECT_EQ(Names(dir_.string()), std::set<std::string>{"Net Hub"});
    EXPECT_NE(run.output.find(" IBBSNODE.HUB Created "), std::string::npos);
    // Without a front-end mailer: N, blank, N, blank, N, blank, filler, blank, filler, blank.
    EXPECT_EQ(ReadFile(hub_).substr(44, 34), "N N N zzzz:xxxx/yyy zzzz:xxxx/yyy ");
  }
}

TEST_F(NodeprepRunTest, RefusedAnswersAreAskedAgain) {
  const std::string script = net_ + "\n" + "12\n1234\na1b\n" +          // IBBS number
                             "\ntexa\ntx\n" +                           // state
                             std::string(36, 'n') + "\n" +              // name of 36,
                             "gramble hub of the northern valleys\n" +  // then of 35
                             "x\ny\n" +                                 // front-end mailer
                             "maybe\nn\n" +                             // hold
                             "y\n" +                                    // crash
                             "1:2345/6789.12\n1:234/567\n" +            // destination
                             "\n1:234/1\n" +                            // hub's address
                             "n\n";  // "N" is no answer to a door: door 1 is asked again
  const std::string doors = std::string(20, '\n') + "y\n\n\n";  // Y at door 21 only
  const RunResult run = Run(script + doors + "n\n");
  EXPECT_EQ(run.exit_status, kCreated) << run.errors;
  EXPECT_EQ(ReadFile(hub_),
            "A1B TX  GRAMBLE HUB OF THE NORTHERN VALLEYS Y N Y 1:234/567     1:234/1       "
            "NNNNNNNNNNNNNNNNNNNNYNN\r\n");
}

TEST_F(NodeprepRunTest, TwoEntriesGiveTwoLines) {
  const std::string second = Lines({"b2c", "de", "Second Board", "y", "y", "n", "2:5/6", "2:5/0"}) +
                             "y\nq\n";  // door 1 active, then the selection ends
  const RunResult run = Run(net_ + "\n" + kPlainEntry + "maybe\ny\n" + second + "n\n");
  EXPECT_EQ(run.exit_status, kCreated) << run.errors;
  const std::string file = ReadFile(hub_);
  EXPECT_EQ(file,
            std::string(kPlainLine) +
                "\r\n"
                "B2C DE  SECOND BOARD                        Y Y N 2:5/6         2:5/0         "
                "YNNNNNNNNNNNNNNNNNNNNNN\r\n");
  EXPECT_EQ(file.size(), 2u * (101 + 2));
}

TEST_F(NodeprepRunTest, ASecondEntryWithTheFirstsNameIsAskedAgain) {
  const std::string second = Lines({"002", "ca", " gramble test bbs", "Second Board", "n", "q"});
  const RunResult run = Run(net_ + "\n" + kPlainEntry + "y\n" + second + "n\n");
  EXPECT_EQ(run.exit_status, kCreated) << run.errors;
  EXPECT_EQ(Count(run.output, " BBS Name Already Entered "), 1u);
  EXPECT_EQ(ReadFile(hub_), std::string(kPlainLine) +
                                "\r\n"
                                "002 CA  SECOND BOARD                        N N N zzzz:xxxx/yyy "
                                "zzzz:xxxx/yyy NNNNNNNNNNNNNNNNNNNNNNN\r\n");
}

TEST_F(NodeprepRunTest, BangAtAnyQuestionLeavesTheFileUntouched) {
  const std::string mailer = net_ + "\n001\ntx\nbbs\ny\n";
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"directory", "!\n"},
      {"empty directory", "\n"},
      {"IBBS number", net_ + "\n!\n"},
      {"state", net_ + "\n001\n!\n"},
      {"BBS name", net_ + "\n001\ntx\n!\n"},
      {"front-end mailer", net_ + "\n001\ntx\nbbs\n!\n"},
      {"hold", mailer + "!\n"},
      {"crash", mailer + "n\n!\n"},
      {"destination", mailer + "n\nn\n!\n"},
      {"hub's address", mailer + "n\nn\n1:2/3\n!\n"},
      {"door 1", net_ + "\n001\ntx\nbbs\nn\n!\n"},
      {"door 21", net_ + "\n001\ntx\nbbs\nn\n" + std::string(20, '\n') + "!\n"},
      {"second entry", net_ + "\n" + kPlainEntry + "y\n!\n"},
  };
  const std::string old_file = "an earlier file\r\n";
  WriteFile(hub_, old_file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rest of a good script follows: it must not be read.
    const RunResult run = Run(c.script + kPlainEntry + "n\n");
    EXPECT_EQ(run.exit_status, kAborted) << run.errors;
    EXPECT_EQ(ReadFile(hub_), old_file);
    EXPECT_EQ(Names(net_), std::set<std::string>{"IBBSNODE.HUB"});
    EXPECT_EQ(Names(dir_.string()), std::set<std::string>{"Net Hub"});
  }
}

TEST_F(NodeprepRunTest, BangAtAnotherEntryIsAskedAgain) {
  const RunResult run = Run(net_ + "\n" + kPlainEntry + "!\nn\n");
  EXPECT_EQ(run.exit_status, kCreated) << run.errors;
  EXPECT_EQ(ReadFile(hub_), std::string(kPlainLine) + "\r\n");
}

TEST_F(NodeprepRunTest, InputEndingEarlyWritesNothing) {
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"no input", ""},
      {"after the directory", net_ + "\n"},
      {"after a refused IBBS number", net_ + "\n12\n"},
      {"within the door questions", net_ + "\n001\ntx\nbbs\nn\n\n\n\n"},
      {"at another entry", net_ + "\n" + kPlainEntry},
      {"after a refused another entry", net_ + "\n" + kPlainEntry + "x\n"},
  };
  const std::string old_file = "an earlier file\r\n";
  WriteFile(hub_, old_file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.script);
    EXPECT_FALSE(run.runaway) << "kept asking after the input ended";
    EXPECT_EQ(run.exit_status, kFailed);
    EXPECT_NE(run.errors.find("input ended"), std::string::npos);
    EXPECT_EQ(ReadFile(hub_), old_file);
    EXPECT_EQ(Names(net_), std::set<std::string>{"IBBSNODE.HUB"});
  }
}

TEST_F(NodeprepRunTest, UnusableDirectoryStopsBeforeTheEntries) {
  WriteFile(Path("plain"), "a file, not a directory");
  const struct {
    const char* name;
    std::string answer;
    const char* reason;
  } cases[] = {
      {"missing", Path("missing"), "No such file or directory"},
      {"a file", Path("plain"), "Not a directory"},
      {"upper-cased", Path("NET HUB"), "No such file or directory"},
      {"10000 characters", std::string(10000, 'd'), "File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.answer + "\n" + kPlainEntry + "n\n");
    EXPECT_EQ(run.exit_status, kFailed);
    EXPECT_NE(run.output.find(std::string(" IBBSNODE.HUB Not Created: ") + c.reason + " "),
              std::string::npos);
    EXPECT_NE(run.errors.find(std::string("cannot create ")), std::string::npos);
    EXPECT_NE(run.errors.find(c.reason), std::string::npos);
    EXPECT_EQ(run.output.find("Enter the IBBS Number"), std::string::npos);
    EXPECT_EQ(Names(dir_.string()), (std::set<std::string>{"Net Hub", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(net_));
  }
}

TEST_F(NodeprepRunTest, DirectoryGoneAtTheEndIsReportedAndNothingWritten) {
  const RunResult run = RunNodeprep(
      dir_.string(), {{"", nullptr, net_ + "\n"},
                      {"Enter the IBBS Number", [&] { std::filesystem::remove_all(net_); },
                       std::string(kPlainEntry) + "n\n"}});
  EXPECT_EQ(run.exit_status, kFailed);
  EXPECT_NE(run.output.find(" IBBSNODE.HUB Not Created: No such file or directory "),
            std::string::npos);
  EXPECT_EQ(run.output.find(" IBBSNODE.HUB Created "), std::string::npos);
  EXPECT_NE(run.errors.find("cannot create " + hub_), std::string::npos);
  EXPECT_TRUE(Names(dir_.string()).empty());
}

TEST_F(NodeprepRunTest, The301stEntryIsRefusedAndThe300Written) {
  std::string script = net_ + "\n";
  std::string expected;
  for (int i = 1; i <= 300; ++i) {
    char number[4];
    std::snprintf(number, sizeof number, "%03d", i);
    // Each entry a BBS of its own: a name already entered would be asked again.
    std::string name = std::string("BOARD ") + number;
    script += std::string(number) + "\ntx\n" + name + "\nn\nq\ny\n";
    name.resize(35, ' ');
    expected += std::string(number) + " TX  " + name + (kPlainLine + 43) + "\r\n";
  }
  script += std::string("301\n") + "tx\nBoard 301\nn\nq\nn\n";

  const RunResult run = Run(script);

  EXPECT_EQ(run.exit_status, kCreated) << run.errors;
  EXPECT_EQ(ReadFile(hub_), expected);
  EXPECT_EQ(Count(run.output, "Enter the IBBS Number"), 300u);
  EXPECT_NE(run.output.find(" IBBSNODE.HUB Holds At Most 300 Entries "), std::string::npos);
}

TEST_F(NodeprepRunTest, HugeAndOddLinesAreJudgedByTheRules) {
  const std::string huge(10000, 'a');
  // At each question a line of 10000 bytes, refused, before the answer taken.
  const std::string script = net_ + "\n" + huge +
                             "\n\x01\x02\xC3\xA9\na1b\n" +            // IBBS: 4 bytes refused too
                             huge + "\ntx\n" +                        // state
                             huge + "\ncaf\xC3\xA9 \x01\x1b bbs\n" +  // 12 bytes, kept as typed
                             huge + "\ny\n" +                         // front-end mailer
                             huge + "\nn\n" +                         // hold
                             huge + "\nn\n" +                         // crash
                             huge + "\n1:2/3\n" +                     // destination
                             huge + "\n1:2/4\n" +                     // hub's address
                             huge + "\ny\nq\n" +                      // door 1 active, then end
                             huge + "\nn\n";                          // another entry
  const RunResult run = Run(script);
  EXPECT_EQ(run.exit_status, kCreated) << run.errors;
  std::string name = "CAF\xC3\xA9 \x01\x1b BBS";
  name.resize(35, ' ');
  EXPECT_EQ(ReadFile(hub_),
            "A1B TX  " + name + " Y N N 1:2/3         1:2/4         YNNNNNNNNNNNNNNNNNNNNNN\r\n");
}

}  // namespace
}  // namespace gramble::testing
