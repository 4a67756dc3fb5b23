// Every way out of a session, through the built door: the exit status the BBS acts on, the
// whole error log, the last text on the screen that shows it and what the player file holds.
// A normal end exits 0 and logs nothing; a failure logs one line and says so in its status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "doorkit/session.h"
#include "records/player_record.h"
#include "tests/e2e/door_process.h"
#include "tests/e2e/shown_text.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

using testing::DoorProcess;
using testing::LastText;
using testing::ScreenText;

// The clock is fixed by preloading faketime's library into the door itself, so that a signal
// sent to the process reaches the door and not a wrapper.
constexpr char kFaketimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// One step of the caller or the BBS: wait for a text, then act.
struct Step {
  // kTypeUntil types the keys once a second until wait_for has come.
  enum class Act { kType, kTypeUntil, kSignal, kHangUp };
  std::string wait_for;  // on the caller's line (the sysop's terminal when LOCAL); "": no wait
  Act act = Act::kType;
  std::string keys{};
  int signal = 0;
};

Step Type(std::string wait_for, std::string keys) {
  return {std::move(wait_for), Step::Act::kType, std::move(keys)};
}
Step Signal(std::string wait_for, int number) {
  return {std::move(wait_for), Step::Act::kSignal, "", number};
}
Step HangUp(std::string wait_for) { return {std::move(wait_for), Step::Act::kHangUp}; }
Step TypeUntil(std::string keys, std::string wait_for) {
  return {std::move(wait_for), Step::Act::kTypeUntil, std::move(keys)};
}

// kDoorSys: a DOOR.SYS caller on a serial line, the sysop's terminal beside it; kDoorSysStdio:
// a DOOR.SYS naming COM0:STDIO, the caller on the door's standard input and output.
enum class Session { kLocal, kDoorSys, kDoorSysStdio };
// What the call leaves of the drop file: the BBS's own file, or the caller's data written back
// into it (a new file renamed over the old one).
enum class DropFile { kNone, kUntouched, kWrittenBack };
enum class Screen { kSysop, kCaller };

struct ExpectedPlayer {
  std::string name;
  int plays;
  int games_today;
};

struct WayOut {
  const char* name;
  Session session;
  const char* start;                        // the fixed clock's first moment
  std::map<int, std::string> game_lines{};  // configuration lines of the game, by number
  std::vector<PlayerRecord> players{};      // GRAMBLE.USR before the call
  std::vector<std::string> remove{};        // shipped files taken away
  std::vector<Step> steps{};
  int status = 0;
  std::string log{};  // the one line expected (a regular expression); empty: nothing logged
  Screen screen = Screen::kSysop;
  std::string last_text{};                 // the last text on rows 1..23 of that screen
  std::optional<ExpectedPlayer> player{};  // nullopt: no player file
  DropFile drop_file = DropFile::kWrittenBack;
  // The door's command line; empty: GRAMBLE.CFG, and LOCAL for a LOCAL session.
  std::vector<std::string> args{};
  // Held by another process for the whole call (another node, the exchange program); it must
  // be as it was afterwards.
  std::string locked_file{};
  std::vector<std::string> fifos{};  // files that are FIFOs with no reader
  // What an earlier session of the node, killed during its write-back, left beside DOOR.SYS.
  std::vector<std::string> leftovers{};
  std::map<int, std::string> drop_lines{};  // DOOR.SYS lines other than the runs' caller's, from 0
  rlim_t file_size_limit = RLIM_INFINITY;   // as a BBS may start its doors
};

// The DOOR.SYS caller answers the ANSI question first.
const Step kAnsiAnswer = Type("\x1b[6n", "\x1b[1;1R");

PlayerRecord AtTheDailyLimit() {
  PlayerRecord r = NewPlayerRecord("SYSOP", {2026, 6, 15});
  r.Score = 500;
  return r;
}

std::vector<WayOut> WaysOut() {
  const std::string kLineFarewell = "Please wait while Line Test BBS reloads.";
  const std::string kLineCarrierLost = "Carrier lost ... Loading Line Test BBS";
  return {
      {.name = "LocalQuitThenNoMoreGames",
       .session = Session::kLocal,
       .start = "2026-06-15 12:00:30",
       .steps = {Type("Instructions?", "n\r"), Type("Option:", "q\r"), Type("Another", "n\r"),
                 Type("Continue", "\r")},
       .last_text = "Returning you to DOS",
       .player = ExpectedPlayer{"SYSOP", 1, 1},
       .drop_file = DropFile::kNone},
      {.name = "LocalCallerAtTheDailyLimit",
       .session = Session::kLocal,
       .start = "2026-06-15 12:00:30",
       .game_lines = {{2, "1"}, {10, "Y"}},
       .players = {AtTheDailyLimit()},
       // The sysop's mirror sends only cells that change: the top players' prompt stands where
       // the limit screen's did, so the heading says that the next screen has come (its blanks
       // may go as a cursor move).
       .steps = {Type("maximum number", "\r"), Type("PLAYERS", "\r")},
       .last_text = "Returning you to DOS",
       .player = ExpectedPlayer{"SYSOP", 1, 1},
       .drop_file = DropFile::kNone},
      {.name = "LocalBlackoutNow",
       .session = Session::kLocal,
       .start = "2026-06-15 12:00:30",
       .game_lines = {{21, "1100/1300"}},
       .steps = {Type("Try Again Later", "\r")},
       .last_text = "Returning you to DOS",
       .drop_file = DropFile::kNone},
      {.name = "LinePlayTimeExpired",
       .session = Session::kDoorSys,
       // The call's minute begins before the start-up is done, so it runs out seconds later.
       .start = "2026-06-15 12:00:56",
       .game_lines = {{5, "1"}},  // a minute a call
       // Once the minute of play has passed, the next answer meets the limit.
       .steps = {kAnsiAnswer, Type("Want Instructions?", "\r"), Type("Option:", ""),
                 TypeUntil("\r", "Has  Expired"), Type("", "\r"), Type("Continue", "\r")},
       .screen = Screen::kCaller,
       .last_text = kLineFarewell,
       .player = ExpectedPlayer{"PAT CALLER", 1, 1}},
      {.name = "LocalInstructionsUnansweredUntilTheIdleTimeOut",
       .session = Session::kLocal,
       .start = "2026-06-15 12:00:30",
       .game_lines = {{1, "0.05"}},  // three seconds
       .steps = {Type("Continue", "\r")},
       .last_text = "Returning you to DOS",
       .player = ExpectedPlayer{"SYSOP", 1, 1},
       .drop_file = DropFile::kNone},
      {.name = "LocalSigtermAtTheBoard",
       .session = Session::kLocal,
       .start = "2026-06-15 12:00:30",
       .steps = {Type("Instructions?", "n\r"), Signal("Option:", SIGTERM)},
       .last_text = "Returning you to DOS",
       .player = ExpectedPlayer{"SYSOP", 1, 1},
       .drop_file = DropFile::kNone},
      {.name = "LocalSighupAtTheBoard",
       .session = Session::kLocal,
       .start = "2026-06-15 12:00:30",
       .steps = {Type("Instructions?", "n\r"), Signal("Option:", SIGHUP)},
       .last_text = "Returning you to DOS",
       .player = ExpectedPlayer{"SYSOP", 1, 1},
       .drop_file = DropFile::kNone},
      {.name = "LineCallerQuits",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .steps = {kAnsiAnswer, Type("Want Instructions?", "\r"), Type("Option:", "q\r"),
                 Type("Another", "n\r"), Type("Continue", "\r")},
       .screen = Screen::kCaller,
       .last_text = kLineFarewell,
       .player = ExpectedPlayer{"PAT CALLER", 1, 1}},
      {.name = "LineHangUpAtTheBoard",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .steps = {kAnsiAnswer, Type("Want Instructions?", "\r"), HangUp("Option:")},
       .last_text = kLineCarrierLost,
       .player = ExpectedPlayer{"PAT CALLER", 1, 1}},
      {.name = "LineHangUpWhileTheInstructionsAreDrawn",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .steps = {kAnsiAnswer, Type("Want Instructions?", "y\r"), HangUp("")},
       .last_text = kLineCarrierLost,
       .player = ExpectedPlayer{"PAT CALLER", 1, 1}},
      {.name = "FatalErrorMissingIndex",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .remove = {"BRIMLOW.DIX"},
       .steps = {kAnsiAnswer},
       .status = kExitFailed,
       .log = R"(Vestibar: ERROR #  53  in Line 1301  ON 06-15-2026 AT 12:00:3\d)",
       .last_text = "File not found  Aborting.......",
       .player = std::nullopt,
       .drop_file = DropFile::kUntouched},
      // A lock wait ends with the session: the caller's game is kept, the drop file goes back
      // and the exchange file is left as it was.
      {.name = "LineSigtermWhileTheExchangeFileIsHeld",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .game_lines = {{26, "1"}},
       .steps = {kAnsiAnswer, Type("Want Instructions?", "\r"), Type("Option:", "q\r"),
                 Type("Another", "n\r"), Signal("One Moment Please", SIGTERM)},
       .last_text = kLineCarrierLost,
       .player = ExpectedPlayer{"PAT CALLER", 1, 1},
       .locked_file = "GRAMBLE.ISC"},
      {.name = "LineHangUpWhileThePlayerFileIsHeld",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .steps = {kAnsiAnswer, HangUp("Checking For Messages")},
       .last_text = kLineCarrierLost,
       .player = std::nullopt,
       .locked_file = "GRAMBLE.LCK"},
      // A FIFO where the door writes is refused at once, never waited on.
      {.name = "FatalErrorBulletinIsAFifo",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .game_lines = {{6, "TOP.TXT"}},
       .steps = {kAnsiAnswer, Type("Want Instructions?", "\r"), Type("Option:", "q\r"),
                 Type("Another", "n\r"), Type("Continue", "\r")},
       .status = kExitFailed,
       .log = R"(Vestibar: ERROR #  75  in Line 2201  ON 06-15-2026 AT 12:00:\d\d)",
       .last_text = "Path/File access error  Aborting.......",
       .player = ExpectedPlayer{"PAT CALLER", 1, 1},
       .drop_file = DropFile::kUntouched,
       .fifos = {"TOP.TXT"}},
      {.name = "FatalErrorWhileTheLogIsAFifo",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .remove = {"BRIMLOW.DIX"},
       .steps = {kAnsiAnswer},
       .status = kExitFailed,
       .last_text = "File not found  Aborting.......",
       .player = std::nullopt,
       .drop_file = DropFile::kUntouched,
       .fifos = {"VSTBAR.ERR"}},
      // A size limit fails the write-back as a full disk: logged, the BBS's file as it was.
      {.name = "WriteBackPastAFileSizeLimit",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .steps = {kAnsiAnswer, Type("Want Instructions?", "\r"), Type("Option:", "q\r"),
                 Type("Another", "n\r"), Type("Continue", "\r")},
       .status = kExitFailed,
       .log = R"(Vestibar: ERROR #  61  AT LINE  30  ON 06-15-2026 AT 12:00:\d\d)",
       .screen = Screen::kCaller,
       .last_text = kLineFarewell,
       .player = ExpectedPlayer{"PAT CALLER", 1, 1},
       .drop_file = DropFile::kUntouched,
       .drop_lines = {{10, "Springfield Heights East"}, {11, "555-123-4567"}, {12, "555-765-4321"}},
       // Room for a player record, not for the caller's drop file.
       .file_size_limit = 140},
      {.name = "LineCallerQuitsAfterAKilledWriteBack",
       .session = Session::kDoorSys,
       .start = "2026-06-15 12:00:30",
       .steps = {kAnsiAnswer, Type("Want Instructions?", "\r"), Type("Option:", "q\r"),
                 Type("Another", "n\r"), Type("Continue", "\r")},
       .screen = Screen::kCaller,
       .last_text = kLineFarewell,
       .player = ExpectedPlayer{"PAT CALLER", 1, 1},
       .leftovers = {".DOOR.SYS.a1B2c3", ".DOOR.SYS.XyZ789"}},
      {.name = "StandardIoCallerQuits",
       .session = Session::kDoorSysStdio,
       .start = "2026-06-15 12:00:30",
       .steps = {kAnsiAnswer, Type("Want Instructions?", "\r"), Type("Option:", "q\r"),
                 Type("Another", "n\r"), Type("Continue", "\r")},
       .screen = Screen::kCaller,
       .last_text = kLineFarewell,
       .player = ExpectedPlayer{"PAT CALLER", 1, 1}},
      // A BBS that passes the drop file on the command line: no configuration, every setting
      // at its default.
      {.name = "StandardIoCallerWithTheDropFileOnTheCommandLine",
       .session = Session::kDoorSysStdio,
       .start = "2026-06-15 12:00:30",
       .steps = {kAnsiAnswer, Type("Want Instructions?", "\r"), Type("Option:", "q\r"),
                 Type("Another", "n\r"), Type("Continue", "\r")},
       .screen = Screen::kCaller,
       .last_text = "Please wait while the BBS reloads.",
       .player = ExpectedPlayer{"PAT CALLER", 1, 1},
       .args = {"-D", "DOOR.SYS", "--stdio"}},
  };
}

void PrintTo(const WayOut& way_out, std::ostream* os) { *os << way_out.name; }

class SessionEndTest : public ::testing::TestWithParam<WayOut> {
 protected:
  void WriteFiles(const WayOut& c) {
    testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir.Path(), dir.Path("DOOR.SYS"),
                                  "Line Test BBS");
    std::ifstream sample(std::string(GRAMBLE_DATA_DIR) + "/GRAMBLE.CFG", std::ios::binary);
    std::string line;
    std::string config = dir.Path("DOOR.SYS") + "\r\nLine Test BBS\r\nSam\r\nSysop\r\n";
    for (int n = 1; std::getline(sample, line); ++n) {
      if (n <= 4) continue;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto changed = c.game_lines.find(n - 4);
      config += (changed != c.game_lines.end() ? changed->second : line) + "\r\n";
    }
    std::ofstream(dir.Path("GRAMBLE.CFG"), std::ios::binary) << config;

    std::vector<std::string> doorsys(52);
    doorsys[0] = c.session == Session::kDoorSysStdio ? "COM0:STDIO" : "COM1:";
    doorsys[1] = "38400";
    doorsys[3] = "2";
    doorsys[5] = "Y";  // the sysop's screen shows the session
    doorsys[9] = "Pat Caller";
    doorsys[14] = "20";
    doorsys[18] = "45";
    doorsys[19] = "GR";
    for (const auto& [n, text] : c.drop_lines) doorsys[static_cast<std::size_t>(n)] = text;
    std::ofstream drop(dir.Path("DOOR.SYS"), std::ios::binary);
    for (const auto& l : doorsys) drop << l << "\r\n";

    if (!c.players.empty()) {
      std::ofstream players(dir.Path("GRAMBLE.USR"), std::ios::binary);
      for (const auto& p : c.players) players << PackPlayerRecord(p);
    }
    for (const auto& name : c.remove) std::filesystem::remove(dir.Path(name));
    for (const auto& name : c.fifos) ASSERT_EQ(mkfifo(dir.Path(name).c_str(), 0600), 0);
    for (const auto& name : c.leftovers) std::ofstream(dir.Path(name)) << "part of a DOOR.SYS";
  }

  // A write lock on the whole file, held by this process until it ends or the lock is let go.
  void HoldLock(const std::string& name) {
    held_ = open(dir.Path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held_, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held_, F_OFD_SETLK, &lock), 0);
    held_bytes_ = ReadFile(name);
  }
  void TearDown() override {
    if (held_ >= 0) close(held_);
  }

  std::string ReadFile(const std::string& name) {
    std::ifstream in(dir.Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  testing::TempDir dir;
  int held_ = -1;
  std::string held_bytes_;
};

TEST_P(SessionEndTest, EndsAsTheBbsExpects) {
  if (access(kFaketimeLibrary, R_OK) != 0) GTEST_SKIP() << "faketime is not installed";
  const WayOut& c = GetParam();
  WriteFiles(c);
  std::vector<std::string> args = c.args;
  if (args.empty()) args.push_back("GRAMBLE.CFG");
  if (c.args.empty() && c.session == Session::kLocal) args.push_back("LOCAL");
  // A plain-ASCII sysop terminal, so that the mirror renders one byte a cell.
  struct stat drop_before {};
  stat(dir.Path("DOOR.SYS").c_str(), &drop_before);
  const std::string drop_bytes = ReadFile("DOOR.SYS");
  if (!c.locked_file.empty()) HoldLock(c.locked_file);
  // The door inherits the limit; this process has it only while the door starts.
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit unlimited = limit;
  limit.rlim_cur = std::min(c.file_size_limit, limit.rlim_max);
  setrlimit(RLIMIT_FSIZE, &limit);
  DoorProcess door(GRAMBLE_BINARY, args, dir.Path(),
                   c.session == Session::kDoorSys ? DoorProcess::Line::kSerialAndConsole
                                                  : DoorProcess::Line::kConsole,
                   {"LANG=C", std::string("LD_PRELOAD=") + kFaketimeLibrary,
                    std::string("FAKETIME=@") + c.start});
  setrlimit(RLIMIT_FSIZE, &unlimited);

  for (const Step& step : c.steps) {
    SCOPED_TRACE("at '" + step.wait_for + "'");
    if (step.act == Step::Act::kTypeUntil) {
      bool came = false;
      for (int tries = 0; tries < 90 && !came; ++tries) {
        door.Type(step.keys);
        came = door.ReadUntil(step.wait_for, 1000);
      }
      ASSERT_TRUE(came) << ScreenText(door.Received());
      continue;
    }
    if (!step.wait_for.empty()) {
      ASSERT_TRUE(door.ReadPrompt(step.wait_for, 15000))
          << "caller:\n"
          << ScreenText(door.Received()) << "sysop:\n"
          << ScreenText(door.ConsoleReceived());
    }
    switch (step.act) {
      case Step::Act::kType:
        door.Type(step.keys);
        break;
      case Step::Act::kSignal:
        kill(door.Pid(), step.signal);
        break;
      case Step::Act::kHangUp:
        door.HangUp();
        break;
      case Step::Act::kTypeUntil:
        break;
    }
  }

  EXPECT_EQ(door.Wait(20000), c.status);

  const bool log_is_fifo = std::find(c.fifos.begin(), c.fifos.end(), "VSTBAR.ERR") != c.fifos.end();
  // Opening a FIFO to read it would wait for a writer: it is only looked at.
  const std::string log = log_is_fifo ? "" : ReadFile("VSTBAR.ERR");
  for (const auto& name : c.fifos) {
    EXPECT_EQ(std::filesystem::status(dir.Path(name)).type(), std::filesystem::file_type::fifo);
  }
  if (c.log.empty()) {
    EXPECT_EQ(log, "");
  } else {
    EXPECT_TRUE(std::regex_match(log, std::regex(c.log + "\r\n"))) << log;
  }

  // A LOCAL session's line is the sysop's terminal itself.
  const bool sysop_beside_a_line = c.session == Session::kDoorSys && c.screen == Screen::kSysop;
  const std::string& shown = sysop_beside_a_line ? door.ConsoleReceived() : door.Received();
  EXPECT_EQ(LastText(shown), c.last_text) << ScreenText(shown);

  struct stat drop_after {};
  const bool drop_there = stat(dir.Path("DOOR.SYS").c_str(), &drop_after) == 0;
  switch (c.drop_file) {
    case DropFile::kNone:
      break;
    case DropFile::kUntouched:
      EXPECT_EQ(drop_after.st_ino, drop_before.st_ino);
      EXPECT_EQ(ReadFile("DOOR.SYS"), drop_bytes);
      break;
    case DropFile::kWrittenBack: {
      ASSERT_TRUE(drop_there);
      EXPECT_NE(drop_after.st_ino, drop_before.st_ino) << "not written back";
      // The port line goes back as the BBS wrote it; the minutes left (of 45) as the call left
      // them, a minute or less later.
      std::vector<std::string> lines;
      std::istringstream back(ReadFile("DOOR.SYS"));
      for (std::string line; std::getline(back, line);) lines.push_back(line);
      ASSERT_GE(lines.size(), 32u);
      EXPECT_EQ(lines[0], c.session == Session::kDoorSysStdio ? "COM0:STDIO\r" : "COM1:\r");
      const int left = std::atoi(lines[18].c_str());
      EXPECT_TRUE(left == 44 || left == 45) << lines[18];
      break;
    }
  }

  // Nothing is left of a write-back, this call's or an earlier one's.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".DOOR.SYS.")) << entry.path();
  }
  if (!c.locked_file.empty()) {
    EXPECT_EQ(ReadFile(c.locked_file), held_bytes_);
  }

  const std::string players = ReadFile("GRAMBLE.USR");
  if (!c.player) {
    EXPECT_EQ(players, "");
  } else {
    ASSERT_EQ(players.size(), kPlayerRecordSize);
    const PlayerRecord record = UnpackPlayerRecord(players);
    EXPECT_EQ(record.Name, c.player->name);
    EXPECT_EQ(record.LastPlayDate, "06-15-26");
    EXPECT_EQ(record.Plays, c.player->plays);
    EXPECT_EQ(record.GamesToday, c.player->games_today);
  }
}

INSTANTIATE_TEST_SUITE_P(WaysOut, SessionEndTest, ::testing::ValuesIn(WaysOut()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gramble
