// What the caller waits for: a scripted call against the real door, its line on a
// pseudo-terminal. For each screen it prints the bytes the door sent, the bytes of a minimal
// ANSI stream for the same change of the screen (computed here from the rendered screens: one
// cursor move per run of text, one colour change per colour run) and their ratio; and the time
// from the door's start to its title with a terminal that answers the cursor query at once.
// Goals: every screen at most 1.25 times its minimal stream; the title within 0.3 s.
//   screen_bytes_bench [GRAMBLE_BINARY]
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "doorkit/console/virtual_screen.h"
#include "records/hall_of_fame.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "tests/e2e/door_process.h"

namespace {

using gramble::Cell;
using gramble::VirtualScreen;
using gramble::testing::DoorProcess;

constexpr double kRatioGoal = 1.25;
constexpr double kTitleGoalMs = 300;
constexpr char kFaketimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// The door has answered when it has sent nothing for this long.
constexpr int kQuietMs = 400;

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// A cell as it looks: a blank shows only its background.
Cell Seen(Cell cell) {
  if (cell.ch == ' ') cell.attr &= 0xF0;
  return cell;
}

// Bytes of the shortest colour sequence from attribute from (-1: not known) to to: 0 resets,
// 1 brightens, 5 blinks, 30-37 and 40-47 set the colours; brightness and blink go only by a
// reset.
int ColourBytes(int from, int to) {
  auto params = [&](int base) {
    int bytes = 0, count = 0;
    auto add = [&](int digits) {
      bytes += digits;
      ++count;
    };
    if (base < 0) add(1);  // the reset
    const int b = base < 0 ? 0x07 : base;
    if ((to & 8) && !(b & 8)) add(1);
    if ((to & 0x80) && !(b & 0x80)) add(1);
    if ((to & 7) != (b & 7)) add(2);
    if ((to & 0x70) != (b & 0x70)) add(2);
    return count == 0 ? 0 : 3 + bytes + count - 1;
  };
  if (from == to) return 0;
  const int reset = params(-1);
  if (from < 0 || ((from & 8) && !(to & 8)) || ((from & 0x80) && !(to & 0x80))) return reset;
  return std::min(reset, params(from));
}

// The minimal stream that turns before into after (from a cleared screen when cleared).
std::size_t MinimalBytes(const VirtualScreen& before, const VirtualScreen& after, bool cleared) {
  std::size_t bytes = cleared ? 4 : 0;  // ESC [ 2 J
  const Cell blank{' ', 0x07};
  auto needed = [&](int r, int c) {
    const Cell was = cleared ? blank : before.At(r, c);
    return !(Seen(after.At(r, c)) == Seen(was));
  };
  int attr = -1;
  for (int r = 1; r <= VirtualScreen::kRows; ++r) {
    int last = 0;  // the column after the last cell written on this row
    for (int c = 1; c <= VirtualScreen::kCols; ++c) {
      if (!needed(r, c)) continue;
      const int gap = c - last;
      if (last == 0 || gap > 3) {
        const int absolute = c == 1 ? 3 + Digits(r) : 4 + Digits(r) + Digits(c);
        const int forward = 3 + Digits(gap);
        bytes += static_cast<std::size_t>(last == 0 ? absolute : std::min(absolute, forward));
      } else {
        bytes += static_cast<std::size_t>(gap);  // the cells between, written again
      }
      const Cell cell = after.At(r, c);
      const bool blank_cell = cell.ch == ' ' && attr >= 0 && (attr & 0xF0) == (cell.attr & 0xF0);
      if (!blank_cell) {
        bytes += static_cast<std::size_t>(ColourBytes(attr, cell.attr));
        attr = cell.attr;
      }
      bytes += 1;
      last = c + 1;
    }
  }
  return bytes;
}

// Where the last clear before byte end begins, with the colour sequence right before it.
std::size_t LastClear(const std::string& bytes, std::size_t end) {
  std::size_t at = bytes.rfind("\x1b[2J", end);
  if (at == std::string::npos) return 0;
  if (at > 0 && bytes[at - 1] == 'm') {
    const std::size_t sgr = bytes.rfind('\x1b', at - 1);
    if (sgr != std::string::npos && bytes.find_first_not_of("0123456789;", sgr + 2) == at - 1) {
      at = sgr;
    }
  }
  return at;
}

// Reads until the door has sent nothing for quiet_ms: it then waits for the caller.
void ReadUntilQuiet(DoorProcess& door, int quiet_ms) {
  for (;;) {
    const std::size_t before = door.Received().size();
    door.ReadUntil("no text the door sends", quiet_ms, before);
    if (door.Received().size() == before) return;
  }
}

struct Figure {
  std::string screen;
  std::size_t bytes;
  std::size_t minimal;
  bool whole;  // a whole screen, from its clear; else a change of the screen
};

// One call of the door with a script; each step waits for its text, then types.
class Call {
 public:
  Call(const std::string& binary, const std::string& dir, std::vector<std::string> env = {})
      : start_ms_(NowMs()), door_(binary, {"GRAMBLE.CFG"}, dir, DoorProcess::Line::kSerial, env) {}

  // Answers the cursor query at once, and the character-set probe after it as an 8-bit
  // terminal does (three columns on); the time until the title's last text has come.
  long long AnswerAndTimeTitle() {
    door_.ReadUntil("\x1b[6n");
    door_.Type("\x1b[1;1R");
    door_.ReadUntil("\x1b[6n");
    door_.Type("\x1b[1;4R");
    mark_ = door_.Received().size();
    door_.ReadUntil("07/03/95", 10000, mark_);
    return NowMs() - start_ms_;
  }

  // The bytes up to needle (without one, the first that come) and the quiet after them are
  // the screen's; with from_clear, only those from the last clear of the screen before it.
  bool Screen(const std::string& name, const std::string& needle = "", bool from_clear = false) {
    const long long until = NowMs() + 15000;
    while (door_.Received().size() <= mark_ && NowMs() < until) ReadUntilQuiet(door_, 50);
    if (door_.Received().size() <= mark_ ||
        (!needle.empty() && !door_.ReadUntil(needle, 15000, mark_))) {
      std::fprintf(stderr, "%s: \"%s\" did not come\n", name.c_str(), needle.c_str());
      return false;
    }
    ReadUntilQuiet(door_, kQuietMs);
    if (from_clear) mark_ = LastClear(door_.Received(), door_.Received().find(needle, mark_));
    Measure(name);
    return true;
  }
  const std::string& Received() const { return door_.Received(); }
  // The screen is what comes until the door ends.
  void LastScreen(const std::string& name) {
    door_.Wait(30000);
    Measure(name);
  }
  void Type(const std::string& keys) { door_.Type(keys); }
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
  const std::vector<Figure>& Figures() const { return figures_; }

 private:
  void Measure(const std::string& name) {
    const std::string& received = door_.Received();
    VirtualScreen before, after;
    before.Write(std::string_view(received).substr(0, mark_));
    after.Write(received);
    const std::string bytes = received.substr(mark_);
    const bool cleared = bytes.find("\x1b[2J") != std::string::npos;
    figures_.push_back({name, bytes.size(), MinimalBytes(before, after, cleared), cleared});
    mark_ = received.size();
  }

  long long start_ms_;
  DoorProcess door_;
  std::size_t mark_ = 0;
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
// DOOR.SYS caller, this month's players and a hall of fame of two months.
void Prepare(const std::string& dir, const std::map<int, std::string>& game_lines,
             const gramble::PlayDay& today, int caller_games_today) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  gramble::testing::PrepareDoorDirectory(GRAMBLE_DATA_DIR, dir, dir + "/DOOR.SYS", "Bench BBS");
  std::ifstream sample(std::string(GRAMBLE_DATA_DIR) + "/GRAMBLE.CFG", std::ios::binary);
  std::string config = dir + "/DOOR.SYS\r\nBench BBS\r\nSam\r\nSysop\r\n";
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
  std::ofstream drop(dir + "/DOOR.SYS", std::ios::binary);
  for (const auto& l : doorsys) drop << l << "\r\n";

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

void Print(const std::vector<Figure>& figures, bool whole) {
  for (const Figure& f : figures) {
    if (f.whole != whole) continue;
    const double ratio = static_cast<double>(f.bytes) / static_cast<double>(f.minimal);
    std::printf("  %-42s %6zu %8zu %6.2f%s\n", f.screen.c_str(), f.bytes, f.minimal, ratio,
                !whole || ratio <= kRatioGoal ? "" : "  over the goal");
  }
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

  long long title_ms = 0;
  {
    Prepare(dir, {}, today, 0);
    Call call(binary, dir);
    title_ms = call.AnswerAndTimeTitle();
    if (!call.Screen("title", "Want Instructions?")) return 1;
    call.Type("y\r");
    call.Screen("instructions, first page", "to Exit");
    call.Type("\r");
    call.Screen("instructions, last page", "to Continue");
    call.Type("\r");
    if (!call.Screen("board", "Option:")) return 1;
    const auto [word, none] = Words(call.Received());
    call.Type(word + "\r");
    call.Screen("a word placed");
    call.Type(word + "\r");
    call.Screen("notice: word already used", "Already Used");
    call.Screen("the notice cleared");
    call.Type(none + "\r");
    call.Screen("notice: not in dictionary", "Press ENTER");
    call.Type("\r");
    call.Screen("the notice cleared");
    call.Type("r\r");
    call.Screen("board redrawn with its word", "Option:");
    call.Type(none + "\r");
    call.Screen("board with its word and a notice", "Press ENTER", true);
    call.Type("\r");
    call.Screen("the notice cleared");
    call.Type("s\r");
    call.Screen("top players", "to Continue");
    call.Type("\r");
    call.Screen("hall of fame", "to Continue");
    call.Type("\r");
    call.Screen("board after the scores", "Option:");
    call.Type("q\r");
    call.Screen("end of the game", "Another Game");
    call.Type("n\r");
    call.Screen("top players at the end", "to Continue");
    call.Type("\r");
    call.Screen("hall of fame at the end", "to Continue");
    call.Type("\r");
    call.LastScreen("farewell");
    keep(call);
  }
  {
    Prepare(dir, {{2, "1"}}, today, 1);
    Call call(binary, dir);
    call.AnswerAndTimeTitle();
    call.Screen("daily limit", "maximum number", true);
    keep(call);
  }
  {
    Prepare(dir, {{21, "0000/2359"}}, today, 0);
    Call call(binary, dir);
    call.AnswerAndTimeTitle();
    call.Screen("blackout", "Try Again Later", true);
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
    call.Type("\r");
    call.Screen("board", "Option:");
    call.Skip();
    if (call.TypeUntil("\r", "Has  Expired")) {
      call.Screen("time expired", "Come  Back  Soon", true);
      figures.push_back(call.Figures().back());
    }
  }

  std::printf(
      "screen                                       bytes  minimal  ratio (goal: at most %.2f)\n",
      kRatioGoal);
  Print(figures, true);
  std::printf(
      "changes of a screen while playing (the minimal stream makes only the change;\n"
      "the echo of the typing and the notices that pass are the door's own)\n");
  Print(figures, false);
  if (!faketime) std::printf("  time expired: not measured, faketime is not installed\n");
  std::printf("start to title: %lld ms (goal: at most %.0f ms)\n", title_ms, kTitleGoalMs);
  std::filesystem::remove_all(dir);
  return 0;
}
