// What the caller waits for: scripted calls against the real door. For each screen it prints
// the bytes the door sent, the floor (the fewest bytes any ANSI encoder can make the same
// change of the terminal with, bench/screen_floor.h) and their ratio; and the time from the
// door's start to its title on a pseudo-terminal line and on a telnet socket (DOOR32.SYS),
// with a terminal that answers the cursor queries at once.
// Goals: every screen at most 1.10 times its floor, the board after a word at most 1.30 times
// the floor of its change, the title on a socket within 1.5 times the pseudo-terminal's time.
//   screen_bytes_bench [GRAMBLE_BINARY]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/screen_floor.h"
#include "doorkit/console/virtual_screen.h"
#include "records/hall_of_fame.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "tests/e2e/door_process.h"

namespace {

using gramble::Cell;
using gramble::VirtualScreen;
using gramble::testing::DoorProcess;

constexpr double kScreenGoal = 1.10;
constexpr double kChangeGoal = 1.30;
constexpr double kSocketGoal = 1.5;
constexpr int kTitleRuns = 7;
constexpr char kFaketimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// The door has answered when it has sent nothing for this long.
constexpr int kQuietMs = 400;

long long NowMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// Reads until the door has sent nothing for quiet_ms: it then waits for the caller.
void ReadUntilQuiet(DoorProcess& door, int quiet_ms) {
  for (;;) {
    const std::size_t before = door.Received().size();
    door.ReadUntil("no text the door sends", quiet_ms, before);
    if (door.Received().size() == before) return;
  }
}

enum class Kind {
  kScreen,   // a screen the caller waits for: held to kScreenGoal
  kChange,   // the board's change after a word: held to kChangeGoal
  kPassing,  // shown for what it costs
};

struct Figure {
  std::string screen;
  std::size_t bytes;
  std::size_t floor;
  Kind kind;
};

// One call of the door with a script; each step waits for its text, then types.
class Call {
 public:
  Call(const std::string& binary, const std::string& dir, std::vector<std::string> env = {},
       DoorProcess::Line line = DoorProcess::Line::kSerial)
      : start_us_(NowMicros()), door_(binary, {"GRAMBLE.CFG"}, dir, line, env) {}

  // Answers the cursor query at once, and the character-set probe after it as an 8-bit
  // terminal does (three columns on); the microseconds until the title's prompt has come.
  long long AnswerAndTimeTitle() {
    door_.ReadUntil("\x1b[6n");
    door_.Type("\x1b[1;1R");
    door_.ReadUntil("\x1b[6n");
    door_.Type("\x1b[1;4R");
    mark_ = door_.Received().size();
    door_.ReadUntil("Want Instructions?", 10000, mark_);
    return NowMicros() - start_us_;
  }

  // The bytes up to needle (without one, the first that come) and the quiet after them are
  // the screen's. A screen drawn anew (the caller asked for it again) is held to the floor
  // from a terminal of which nothing is known.
  bool Screen(const std::string& name, const std::string& needle = "", Kind kind = Kind::kScreen,
              bool drawn_anew = false) {
    const long long until = NowMicros() + 15000000;
    while (door_.Received().size() <= mark_ && NowMicros() < until) ReadUntilQuiet(door_, 50);
    if (door_.Received().size() <= mark_ ||
        (!needle.empty() && !door_.ReadUntil(needle, 15000, mark_))) {
      std::fprintf(stderr, "%s: \"%s\" did not come\n", name.c_str(), needle.c_str());
      return false;
    }
    ReadUntilQuiet(door_, kQuietMs);
    Measure(name, kind, drawn_anew);
    return true;
  }
  const std::string& Received() const { return door_.Received(); }
  // The screen is what comes until the door ends.
  void LastScreen(const std::string& name) {
    door_.Wait(30000);
    Measure(name, Kind::kScreen, false);
  }
  void Type(const std::string& keys) { door_.Type(keys); }
  // Types keys, lets their echo come unmeasured, then types Enter: what the door does with
  // the answer is measured apart from the echo of its typing.
  void Answer(const std::string& keys) {
    if (!keys.empty()) {
      door_.Type(keys);
      Skip();
    }
    door_.Type("\r");
  }
  // Types keys once a second until needle comes.
  bool TypeUntil(const std::string& keys, const std::string& needle) {
    for (int tries = 0; tries < 90; ++tries) {
      door_.Type(keys);
      if (door_.ReadUntil(needle, 1000, mark_)) return true;
    }
    return false;
  }
  // What was sent since the last screen is not measured.
  void Skip() {
    ReadUntilQuiet(door_, kQuietMs);
    mark_ = door_.Received().size();
  }
  void HangUp() {
    door_.HangUp();
    door_.Wait(10000);
  }
  const std::vector<Figure>& Figures() const { return figures_; }

 private:
  void Measure(const std::string& name, Kind kind, bool drawn_anew) {
    const std::string& received = door_.Received();
    VirtualScreen before, after;
    before.Write(std::string_view(received).substr(0, mark_));
    after.Write(received);
    // Before the first screen the terminal shows what the BBS left: nothing of it is known.
    const std::size_t floor = gramble::bench::FloorBytes(before, after, measured_ && !drawn_anew);
    figures_.push_back({name, received.size() - mark_, floor, kind});
    mark_ = received.size();
    measured_ = true;
  }

  long long start_us_;
  DoorProcess door_;
  std::size_t mark_ = 0;
  bool measured_ = false;
  std::vector<Figure> figures_;
};

std::string Today() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

gramble::PlayDay PlayDayToday() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The door's directory: the shipped files, the configuration with some game lines changed, a
// DOOR.SYS caller (or, on a socket, a DOOR32.SYS telnet caller on the inherited descriptor),
// this month's players and a hall of fame of two months.
void Prepare(const std::string& dir, const std::map<int, std::string>& game_lines,
             const gramble::PlayDay& today, int caller_games_today, bool socket = false) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string drop = dir + (socket ? "/DOOR32.SYS" : "/DOOR.SYS");
  gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir, drop, "Bench BBS");
  std::ifstream sample(std::string(GRAMBLE_DATA_DIR) + "/GRAMBLE.CFG", std::ios::binary);
  std::string config = drop + "\r\nBench BBS\r\nSam\r\nSysop\r\n";
  std::string line;
  for (int n = 1; std::getline(sample, line); ++n) {
    if (n <= 4) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto changed = game_lines.find(n - 4);
    config += (changed != game_lines.end() ? changed->second : line) + "\r\n";
  }
  std::ofstream(dir + "/GRAMBLE.CFG", std::ios::binary) << config;

  std::vector<std::string> doorsys(52);
  doorsys[0] = "COM1:";
  doorsys[1] = "38400";
  doorsys[3] = "2";
  doorsys[9] = "Pat Caller";
  doorsys[14] = "20";
  doorsys[18] = "45";
  doorsys[19] = "GR";
  if (socket) {
    std::ofstream(drop, std::ios::binary)
        << "2\r\n"
        << DoorProcess::kSocketDescriptor
        << "\r\n38400\r\nBench BBS Software\r\n7\r\nPat Caller\r\nPat\r\n20\r\n45\r\n1\r\n2\r\n";
  } else {
    std::ofstream out(drop, std::ios::binary);
    for (const auto& l : doorsys) out << l << "\r\n";
  }

  std::ofstream players(dir + "/" + gramble::kPlayerFileName, std::ios::binary);
  // One page of the top-player list.
  for (int n = 0; n <= 9; ++n) {
    gramble::PlayerRecord record =
        gramble::NewPlayerRecord(n == 0 ? "PAT CALLER" : "PLAYER " + std::to_string(n), today);
    record.Score = n == 0 ? 700 : 9000 - 500 * n;
    if (n == 0) record.GamesToday = static_cast<std::int16_t>(caller_games_today);
    players << gramble::PackPlayerRecord(record);
  }
  players.close();
  gramble::AppendHallOfFameEntry(dir, {"04/26", "FIRST WINNER", 4321}, "Bench BBS");
  gramble::AppendHallOfFameEntry(dir, {"05/26", "SECOND WINNER", 987}, "Bench BBS");
}

// The letters on the board's row 21, a word of the shipped dictionary of at least four of
// them, and three of them that are no word.
std::pair<std::string, std::string> Words(const std::string& received) {
  VirtualScreen screen;
  screen.Write(received);
  std::string letters;
  for (int c = 12; c <= 40; c += 2) letters += static_cast<char>(screen.At(21, c).ch);
  std::ifstream dic(std::string(GRAMBLE_DATA_DIR) + "/brimlow.dic", std::ios::binary);
  const std::string data{std::istreambuf_iterator<char>(dic), {}};
  std::set<std::string> dictionary;
  for (std::size_t at = 0; at + 7 <= data.size(); at += 7) {
    std::string word = data.substr(at, 7);
    dictionary.insert(word.erase(word.find_last_not_of(' ') + 1));
  }
  auto made_of_letters = [&](const std::string& word) {
    std::string left = letters;
    for (char ch : word) {
      const auto at = left.find(ch);
      if (at == std::string::npos) return false;
      left.erase(at, 1);
    }
    return true;
  };
  std::string found;
  for (const std::string& word : dictionary) {
    if (word.size() >= 4 && made_of_letters(word)) {
      found = word;
      break;
    }
  }
  std::string none;
  for (std::size_t i = 0; i + 2 < letters.size() && none.empty(); ++i) {
    const std::string three = letters.substr(i, 3);
    if (dictionary.count(three) == 0) none = three;
  }
  return {found, none};
}

void Print(const std::vector<Figure>& figures, Kind kind, double goal) {
  for (const Figure& f : figures) {
    if (f.kind != kind) continue;
    const double ratio = static_cast<double>(f.bytes) / static_cast<double>(f.floor);
    const char* verdict = ratio < 1                  ? "  BELOW THE FLOOR: the floor is wrong"
                          : goal > 0 && ratio > goal ? "  over the goal"
                                                     : "";
    std::printf("  %-42s %6zu %6zu %6.2f%s\n", f.screen.c_str(), f.bytes, f.floor, ratio, verdict);
  }
}

// The median of kTitleRuns starts to the title, in milliseconds, the line as given.
double TitleMs(const std::string& binary, const std::string& dir, const gramble::PlayDay& today,
               bool socket) {
  std::vector<long long> runs;
  for (int n = 0; n < kTitleRuns; ++n) {
    Prepare(dir, {}, today, 0, socket);
    Call call(binary, dir, {}, socket ? DoorProcess::Line::kSocket : DoorProcess::Line::kSerial);
    runs.push_back(call.AnswerAndTimeTitle());
    call.HangUp();
  }
  std::sort(runs.begin(), runs.end());
  return static_cast<double>(runs[runs.size() / 2]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : GRAMBLE_BINARY;
  const std::string dir = std::filesystem::temp_directory_path() / "gramble-screen-bench";
  const gramble::PlayDay today = PlayDayToday();
  std::vector<Figure> figures;
  auto keep = [&](const Call& call) {
    figures.insert(figures.end(), call.Figures().begin(), call.Figures().end());
  };

  {
    Prepare(dir, {}, today, 0);
    Call call(binary, dir);
    call.AnswerAndTimeTitle();
    if (!call.Screen("title", "Want Instructions?")) return 1;
    call.Answer("y");
    call.Screen("instructions, first page", "to Exit");
    call.Answer("");
    call.Screen("instructions, last page", "to Continue");
    call.Answer("");
    if (!call.Screen("board", "Option:")) return 1;
    const auto [word, none] = Words(call.Received());
    call.Answer(word);
    call.Screen("the board after a word", "", Kind::kChange);
    call.Answer(word);
    call.Screen("notice: word already used", "Already Used", Kind::kPassing);
    call.Screen("the notice cleared", "", Kind::kPassing);
    call.Answer(none);
    call.Screen("notice: not in dictionary", "Press ENTER", Kind::kPassing);
    call.Answer("");
    call.Screen("the notice cleared", "", Kind::kPassing);
    call.Answer("r");
    call.Screen("board redrawn with its word", "Option:", Kind::kScreen, true);
    call.Answer("s");
    call.Screen("top players", "to Continue");
    call.Answer("");
    call.Screen("hall of fame", "to Continue");
    call.Answer("");
    call.Screen("board after the scores", "Option:");
    call.Answer("q");
    call.Screen("end of the game", "Another Game", Kind::kPassing);
    call.Answer("n");
    call.Screen("top players at the end", "to Continue");
    call.Answer("");
    call.Screen("hall of fame at the end", "to Continue");
    call.Answer("");
    call.LastScreen("farewell");
    keep(call);
  }
  {
    Prepare(dir, {{2, "1"}}, today, 1);
    Call call(binary, dir);
    call.AnswerAndTimeTitle();
    call.Screen("daily limit", "maximum number");
    keep(call);
  }
  {
    Prepare(dir, {{21, "0000/2359"}}, today, 0);
    Call call(binary, dir);
    call.AnswerAndTimeTitle();
    call.Screen("blackout", "Try Again Later");
    keep(call);
  }
  const bool faketime = access(kFaketimeLibrary, R_OK) == 0;
  if (faketime) {
    // A minute of play from a start four seconds before the minute ends.
    Prepare(dir, {{5, "1"}}, today, 0);
    Call call(
        binary, dir,
        {std::string("LD_PRELOAD=") + kFaketimeLibrary, "FAKETIME=@" + Today() + " 12:00:56"});
    call.AnswerAndTimeTitle();
    call.Screen("title", "Want Instructions?");
    call.Answer("");
    call.Screen("board", "Option:");
    call.Skip();
    if (call.TypeUntil("\r", "Has  Expired")) {
      call.Screen("time expired", "Come  Back  Soon");
      figures.push_back(call.Figures().back());
    }
  }

  std::printf(
      "screen                                      bytes  floor  ratio (goal: at most %.2f)\n",
      kScreenGoal);
  Print(figures, Kind::kScreen, kScreenGoal);
  if (!faketime) std::printf("  time expired: not measured, faketime is not installed\n");
  std::printf("the board's change after a word (goal: at most %.2f)\n", kChangeGoal);
  Print(figures, Kind::kChange, kChangeGoal);
  std::printf("notices that pass, and the echo of the typing that brings them\n");
  Print(figures, Kind::kPassing, 0);

  const double pty = TitleMs(binary, dir, today, false);
  const double socket = TitleMs(binary, dir, today, true);
  std::printf(
      "start to title, median of %d: pseudo-terminal %.1f ms, telnet socket %.1f ms, "
      "ratio %.2f (goal: at most %.1f)\n",
      kTitleRuns, pty, socket, socket / pty, kSocketGoal);
  std::filesystem::remove_all(dir);
  return 0;
}
