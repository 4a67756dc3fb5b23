// Three BBSes playing one league over real binkd daemons on the loopback: a hub and two nodes,
// each with its door directory, a node file in the node setup utility's format, a league
// configuration and a binkd configuration. Callers play the built door over pseudo-terminal
// lines with inter-BBS play on; gramble-league runs, the nodes poll the hub, and then each
// node's standings show every player of the three BBSes with their location, highest first; a
// message written on one node waits for its player on the other; and the month closed at the
// hub shows its winner on every node; a node whose league state is lost comes back: its
// packets are taken again and its players' new scores reach the other node; and a packet that
// binkd stores under another name, as a file of its name was still there, is taken by that
// name. The clocks of the door and of gramble-league are fixed with faketime's library.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "doorkit/console/virtual_screen.h"
#include "tests/e2e/dealt_words.h"
#include "tests/e2e/door_process.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

namespace fs = std::filesystem;
using testing::DoorProcess;

constexpr char kBinkd[] = "/usr/sbin/binkd";
constexpr char kJune[] = "@2026-06-15 12:00:30";
constexpr char kJuly[] = "@2026-07-02 12:00:30";
constexpr char kJuneLater[] = "@2026-06-16 09:00:30";
// The doors' clocks run five times as fast, so that their pauses (the farewell's) pass quickly;
// a session still ends within the day it began.
constexpr char kFaster[] = " x5";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A loopback port nobody listens on now.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  close(s);
  return ntohs(a.sin_port);
}

// Runs a program to its end, its clock set to faketime ("@..."; "": the real one); its exit
// status.
int RunProgram(const std::vector<std::string>& args, const std::string& dir,
               const std::string& faketime = "") {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!faketime.empty()) {
      testing::RemoveFaketimeFiles(getpid());
      for (const std::string& e : testing::FaketimeEnvironment(faketime)) {
        putenv(strdup(e.c_str()));
      }
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  testing::RemoveFaketimeFiles(child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Bbs {
  std::string ibbs, name, state, address, caller;
  std::string root;
  int port = 0;
  pid_t binkd = -1;
  std::string door() const { return root + "/door"; }
  std::string league_config() const { return root + "/league.cfg"; }
  std::string binkd_config() const { return root + "/binkd.cfg"; }
};

class LeagueOverBinkd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kBinkd, X_OK) != 0) GTEST_SKIP() << "binkd is not installed";
    if (!testing::FaketimeInstalled()) GTEST_SKIP() << "faketime is not installed";
    bbses_ = {{"001", "Hub BBS", "NY", "1:100/1", "Hanna Hub", ""},
              {"002", "Node A", "CA", "1:100/2", "Alice Able", ""},
              {"003", "Node B", "TX", "1:100/3", "Bob Baker", ""}};
    std::string node_file;
    for (Bbs& b : bbses_) {
      b.root = dir_.Path(b.ibbs);
      b.port = FreePort();
      char line[128];
      std::snprintf(line, sizeof line, "%-3s %-3s %-35s Y N N %-13s %-13s %s\r\n", b.ibbs.c_str(),
                    b.state.c_str(), b.name.c_str(), b.address.c_str(), "1:100/1",
                    "NNNNNNNNNNNNNNNNNNNNYNN");
      std::string upper = line;
      std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
      node_file += upper;
    }
    for (Bbs& b : bbses_) {
      for (const char* sub : {"door", "out", "in/insecure", "tmp"})
        fs::create_directories(b.root + "/" + sub);
      testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, b.door(), b.door() + "/DOOR.SYS", b.name);
      SetLine(b.door() + "/GRAMBLE.CFG", 30, "1");  // inter-BBS play on (the game's line 26)
      SetLine(b.door() + "/GRAMBLE.CFG", 35, "Y");  // and the message center
      std::ofstream(b.door() + "/IBBSNODE.HUB", std::ios::binary) << node_file;
      std::ofstream(b.league_config())
          << "door_dir = door\nnode = " << b.ibbs << "\noutbound = out\ninbound = in\n";
      std::ofstream binkd(b.binkd_config());
      binkd << "domain fidonet " << b.root << "/out 1\naddress " << b.address
            << "@fidonet\nsysname \"" << b.name << "\"\nlocation \"Test\"\nsysop \"Sam\"\n"
            << "nodeinfo 115200,TCP,BINKP\niport " << b.port << "\ninbound " << b.root
            << "/in\ninbound-nonsecure " << b.root << "/in/insecure\ntemp-inbound " << b.root
            << "/tmp\nlog " << b.root << "/binkd.log\npid-file " << b.root << "/binkd.pid\n";
      for (const Bbs& peer : bbses_) {
        if (&peer == &b || (&b != &bbses_[0] && &peer != &bbses_[0])) continue;
        binkd << "node " << peer.address << "@fidonet 127.0.0.1:" << peer.port << " secret -\n";
      }
    }
    for (Bbs& b : bbses_) {
      b.binkd = fork();
      if (b.binkd == 0) {
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
        execl(kBinkd, kBinkd, "-s", b.binkd_config().c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
    }
    for (const Bbs& b : bbses_) ASSERT_TRUE(Listens(b.port)) << "binkd on port " << b.port;
  }

  // Whether something accepts a connection on the loopback port within ten seconds: a binkd
  // that has started.
  static bool Listens(int port) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(port));
      const bool connected = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(s);
      if (connected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void TearDown() override {
    for (Bbs& b : bbses_) {
      if (b.binkd > 0) {
        kill(b.binkd, SIGTERM);
        waitpid(b.binkd, nullptr, 0);
      }
    }
  }

  static void SetLine(const std::string& path, int number, const std::string& value) {
    std::string text = ReadFile(path);
    std::size_t at = 0;
    for (int n = 1; n < number; ++n) at = text.find('\n', at) + 1;
    text.replace(at, text.find_first_of("\r\n", at) - at, value);
    std::ofstream(path, std::ios::binary) << text;
  }

  const Bbs& Hub() const { return bbses_[0]; }
  const Bbs& A() const { return bbses_[1]; }
  const Bbs& B() const { return bbses_[2]; }

  void League(const Bbs& b, const char* when) {
    ASSERT_EQ(RunProgram({GRAMBLE_LEAGUE_BINARY, b.league_config(), "run"}, b.root, when), 0)
        << ReadFile(b.door() + "/GRAMBLE.LEAGUE.LOG");
  }
  // The node calls the hub: what each has for the other goes across.
  void Poll(const Bbs& node) {
    ASSERT_EQ(RunProgram({kBinkd, "-p", "-P", Hub().address, node.binkd_config()}, node.root), 0)
        << ReadFile(node.root + "/binkd.log");
  }
  // Nodes run and call, the hub runs, the nodes call again and run.
  void Exchange(const char* when) {
    League(A(), when);
    League(B(), when);
    Poll(A());
    Poll(B());
    League(Hub(), when);
    Poll(A());
    Poll(B());
    League(A(), when);
    League(B(), when);
  }

  // A caller's session on b's line, started at when; up to the board's prompt.
  std::unique_ptr<DoorProcess> Call(const Bbs& b, const char* when) {
    testing::WriteCallerDoorSys(b.door() + "/DOOR.SYS", "COM1:", "N");
    SetLine(b.door() + "/DOOR.SYS", 10, b.caller);
    auto door = std::make_unique<DoorProcess>(
        GRAMBLE_BINARY, std::vector<std::string>{"GRAMBLE.CFG"}, b.door(),
        DoorProcess::Line::kSerial, testing::FaketimeEnvironment(std::string(when) + kFaster));
    EXPECT_TRUE(door->Answer("\x1b[6n", "\x1b[1;1R"));
    EXPECT_TRUE(door->Answer("Instructions?", "n\r")) << door->Received();
    EXPECT_TRUE(door->ReadPrompt("Option:")) << door->Received();
    return door;
  }

  // Plays words on the board; their score.
  int PlayWords(DoorProcess& door, const std::vector<std::size_t>& which) {
    // The door seeds its letters in the second the game starts, whichever it is: its clock
    // runs fast.
    VirtualScreen screen;
    screen.Write(door.Received());
    std::optional<DealtLetters> found;
    for (int second = 0; second < 60 && !found; ++second) {
      const DealtLetters candidate = testing::LettersOfSecond(second);
      if (screen.RowText(21).find(testing::Spaced(candidate)) != std::string::npos)
        found = candidate;
    }
    const DealtLetters* letters = found ? &*found : nullptr;
    std::string shown;
    for (int row = 1; row <= 25; ++row) shown += screen.RowText(row) + "\n";
    EXPECT_NE(letters, nullptr) << shown;
    if (letters == nullptr) return 0;
    const std::vector<std::string> words = testing::WordsFor(*letters);
    int score = 0;
    for (const std::size_t i : which) {
      EXPECT_TRUE(testing::PlayWord(door, words[i]));
      score += testing::Score(words[i]);
    }
    return score;
  }

  // S on the board: the standings' rows as the caller sees them, then back to the board.
  std::vector<std::string> Standings(DoorProcess& door, std::string* heading = nullptr) {
    const std::size_t from = door.Received().size();
    door.Type("s\r");
    EXPECT_TRUE(door.ReadPrompt("to Continue")) << door.Received().substr(from);
    VirtualScreen screen;
    screen.Write(door.Received());
    if (heading) *heading = screen.RowText(3);
    std::vector<std::string> rows;
    // Name, score, BBS and location; the plays column counts the viewer's own session too.
    for (int row = 7; row <= 21; ++row) {
      const std::string text = screen.RowText(row);
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      std::string bbs = text.substr(40, 34);
      bbs.erase(bbs.find_last_not_of(' ') + 1);
      rows.push_back(text.substr(0, 33) + "|" + bbs + "|" + text.substr(76, 3));
    }
    door.Type("\r");
    // The league's top ten follows, then the board again.
    EXPECT_TRUE(door.ReadPrompt("to Continue")) << door.Received().substr(from);
    EXPECT_NE(door.Received().find("League - Top Ten for", from), std::string::npos);
    door.Type("\r");
    EXPECT_TRUE(door.ReadPrompt("Option:"));
    return rows;
  }

  // Q on the board, no further game, and the end of the session.
  void Leave(DoorProcess& door, const Bbs& b) {
    door.Type("q\r");
    EXPECT_TRUE(door.Answer("Another", "n\r")) << door.Received();
    // The standings, and the league's top ten once there is one.
    EXPECT_TRUE(door.Answer("to Continue", "\r"));
    if (fs::exists(b.door() + "/GRAMBLE.T10")) {
      EXPECT_TRUE(door.Answer("to Continue", "\r"));
    }
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(door.Received().find("Thank you for using"), std::string::npos);
    EXPECT_FALSE(fs::exists(b.door() + "/VSTBAR.ERR")) << ReadFile(b.door() + "/VSTBAR.ERR");
  }

  testing::TempDir dir_;
  std::vector<Bbs> bbses_;
};

// A standings row as Standings() gives it: name and score at their columns, BBS, location.
std::string Row(const std::string& name, int score, const std::string& bbs,
                const std::string& loc) {
  char text[128];
  std::snprintf(text, sizeof text, "%-25s%8d|%s|%-3s", name.c_str(), score, bbs.c_str(),
                loc.c_str());
  return text;
}

TEST_F(LeagueOverBinkd, ThreeBbsesShareStandingsMessagesAndTheMonthsWinner) {
  std::map<std::string, int> scores;
  using Words = std::vector<std::size_t>;
  for (const auto& [b, words] :
       {std::pair{&Hub(), Words{0}}, {&A(), Words{0, 1}}, {&B(), Words{1}}}) {
    auto door = Call(*b, kJune);
    scores[b->ibbs] = PlayWords(*door, words);
    Leave(*door, *b);
  }
  Exchange(kJune);

  std::vector<std::string> expected = {Row("HANNA HUB", scores["001"], "Hub BBS", "NY"),
                                       Row("ALICE ABLE", scores["002"], "Node A", "CA"),
                                       Row("BOB BAKER", scores["003"], "Node B", "TX")};
  std::stable_sort(expected.begin(), expected.end(),
                   [](const std::string& x, const std::string& y) {
                     return std::stoi(x.substr(25, 8)) > std::stoi(y.substr(25, 8));
                   });
  for (const Bbs* b : {&A(), &B()}) {
    SCOPED_TRACE(b->name);
    auto door = Call(*b, kJune);
    EXPECT_EQ(Standings(*door), expected);
    if (b == &A()) {
      door->Type("m\r");
      ASSERT_TRUE(door->Answer("uit", "s"));
      ASSERT_TRUE(door->Answer("To:", "bob baker\r"));
      ASSERT_TRUE(door->Answer("Is This Correct?", "y"));
      ASSERT_TRUE(door->Answer("Subj:", "league\r"));
      ASSERT_TRUE(door->Answer("Word Wrap", "see you at the top\r"));
      ASSERT_TRUE(door->Answer("bort", "s"));
      ASSERT_TRUE(door->Answer("uit", "q"));
      ASSERT_TRUE(door->ReadPrompt("Option:"));
    }
    Leave(*door, *b);
  }
  Exchange(kJune);
  {
    auto door = Call(B(), kJune);
    door->Type("m\r");
    ASSERT_TRUE(door->Answer("uit", "r"));
    ASSERT_TRUE(door->ReadPrompt("Next Message"));
    VirtualScreen screen;
    screen.Write(door->Received());
    EXPECT_EQ(screen.RowText(2).substr(0, 24), "From: ALICE ABLE, Node A");
    EXPECT_EQ(screen.RowText(7).substr(0, 18), "SEE YOU AT THE TOP");
    door->Type("\r");
    ASSERT_TRUE(door->Answer("uit", "q"));
    ASSERT_TRUE(door->ReadPrompt("Option:"));
    Leave(*door, B());
  }

  // The hub closes June on the 2nd of July; the nodes hear of it at their next exchange.
  Exchange(kJuly);
  const std::string best = std::max_element(scores.begin(), scores.end(), [](auto& x, auto& y) {
                             return x.second < y.second;
                           })->first;
  const Bbs& winner = best == "001" ? Hub() : best == "002" ? A() : B();
  std::string name = winner.caller;
  std::transform(name.begin(), name.end(), name.begin(), ::toupper);
  for (const Bbs* b : {&A(), &B()}) {
    SCOPED_TRACE(b->name);
    auto door = Call(*b, kJuly);
    std::string heading;
    EXPECT_TRUE(Standings(*door, &heading).empty());
    EXPECT_NE(heading.find("Prior Winner: " + name + ", " + winner.name + " " +
                           std::to_string(scores[best])),
              std::string::npos)
        << heading;
    Leave(*door, *b);
  }
}

// A node set up again without its league state (a reinstall, an old backup) numbers its packets
// afresh: the hub takes them, says so in its log, and the node's new scores reach the others.
TEST_F(LeagueOverBinkd, ANodeThatLosesItsStateComesBack) {
  std::map<std::string, int> scores;
  for (const Bbs* b : {&Hub(), &A(), &B()}) {
    auto door = Call(*b, kJune);
    scores[b->ibbs] = PlayWords(*door, {0});
    Leave(*door, *b);
  }
  Exchange(kJune);
  Exchange(kJune);
  fs::remove(B().door() + "/GRAMBLE.LEAGUE.DAT");
  {
    auto door = Call(B(), kJuneLater);
    scores["003"] += PlayWords(*door, {1});
    Leave(*door, B());
  }
  Exchange(kJuneLater);
  EXPECT_NE(ReadFile(Hub().door() + "/GRAMBLE.LEAGUE.LOG").find("003 started again"),
            std::string::npos)
      << ReadFile(Hub().door() + "/GRAMBLE.LEAGUE.LOG");
  auto door = Call(A(), kJuneLater);
  const std::vector<std::string> shown = Standings(*door);
  EXPECT_NE(std::find(shown.begin(), shown.end(), Row("BOB BAKER", scores["003"], "Node B", "TX")),
            shown.end())
      << ::testing::PrintToString(shown);
  Leave(*door, A());
}

// A file of the packet's name still lies in the hub's inbound when A's packet comes: binkd
// stores the packet under another name, and the hub's run takes it by that name.
TEST_F(LeagueOverBinkd, APacketBinkdStoresUnderAnotherNameIsTaken) {
  League(A(), kJune);
  const std::string name = "gl00200100000001.glp";
  ASSERT_TRUE(fs::exists(A().root + "/out/" + name));
  const std::string in = Hub().root + "/in/";
  std::ofstream(in + name) << "an older file of that name";
  Poll(A());
  std::vector<std::string> stored;
  for (const auto& e : fs::directory_iterator(in)) {
    const std::string n = e.path().filename();
    if (n != name && n.rfind(name.substr(0, 16), 0) == 0) stored.push_back(n);
  }
  ASSERT_EQ(stored.size(), 1u) << ReadFile(Hub().root + "/binkd.log");
  League(Hub(), kJune);
  const std::string log = ReadFile(Hub().door() + "/GRAMBLE.LEAGUE.LOG");
  EXPECT_NE(log.find("took " + stored[0] + ": "), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(in + stored[0]));
  EXPECT_TRUE(fs::exists(in + "bad/" + name));
}

}  // namespace
}  // namespace gramble
