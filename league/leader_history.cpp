#include "league/leader_history.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/file_names.h"
#include "base/replace_file.h"
#include "records/player_record.h"

namespace league {
namespace {

constexpr int kPlaceHistory = 2721;
constexpr std::string_view kMagic = "GRAMBLE LEAGUE HISTORY 1";
// Fields are split by tabs, which no cleaned text holds.
constexpr char kTab = '\t';

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto tab = line.find(kTab);
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

template <typename Number>
std::optional<Number> NumberOf(std::string_view text) {
  Number n{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

bool ValidMonth(int month) { return month / 100 >= 1 && month % 100 >= 1 && month % 100 <= 12; }

std::string Clean(std::string_view text) { return gramble::ShownTrimmed(text); }

}  // namespace

int DaysInMonth(int month) {
  const int y = month / 100, m = month % 100;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 31;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

int DayOfLeagueMonth(int month, const gramble::LocalTime& now) {
  const int current = now.year * 100 + now.month;
  if (current == month) return now.day;
  return current > month ? DaysInMonth(month) : 1;
}

bool NoteDay(LeaderHistory& history, int month, int day, const gramble::Standings& ranked) {
  LeaderDay noted{day, {}};
  for (const gramble::StandingsEntry& e : ranked.entries) {
    if (noted.scores.size() == kLeadersKept) break;
    if (!gramble::IsShownEntry(e)) continue;
    noted.scores.push_back({Clean(e.Name), Clean(e.PlayerBbs), e.Score});
  }
  const LeaderHistory before = history;
  if (history.month != month) {
    history.month = month;
    history.days.clear();
  }
  auto at = std::find_if(history.days.begin(), history.days.end(),
                         [&](const LeaderDay& d) { return d.day >= day; });
  if (at != history.days.end() && at->day == day) {
    *at = std::move(noted);
  } else {
    history.days.insert(at, std::move(noted));
  }
  return history != before;
}

bool NoteWinner(LeaderHistory& history, const ViewWinner& winner) {
  for (const ViewWinner& w : history.winners) {
    if (w.month == winner.month) return false;
  }
  ViewWinner clean{winner.month, Clean(winner.player), Clean(winner.bbs), winner.score};
  auto at = std::find_if(history.winners.begin(), history.winners.end(),
                         [&](const ViewWinner& w) { return w.month > winner.month; });
  history.winners.insert(at, std::move(clean));
  if (history.winners.size() > kWinnersKeptInHistory) {
    history.winners.erase(history.winners.begin(),
                          history.winners.end() - static_cast<long>(kWinnersKeptInHistory));
  }
  return true;
}

std::string LeaderHistoryText(const LeaderHistory& h) {
  std::string text = std::string(kMagic) + "\r\n";
  const auto line = [&](std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& f : fields) {
      if (!first) text += kTab;
      text += f;
      first = false;
    }
    text += "\r\n";
  };
  line({"month", std::to_string(h.month)});
  for (const ViewWinner& w : h.winners) {
    line({"winner", std::to_string(w.month), std::to_string(w.score), Clean(w.bbs),
          Clean(w.player)});
  }
  for (const LeaderDay& d : h.days) {
    line({"day", std::to_string(d.day)});
    for (const DayScore& s : d.scores) {
      line({"score", std::to_string(s.score), Clean(s.bbs), Clean(s.player)});
    }
  }
  return text;
}

std::optional<LeaderHistory> ParseLeaderHistory(std::string_view text) {
  const std::vector<std::string> lines = gramble::SplitTextLines(text);
  if (lines.empty() || lines[0] != kMagic) return std::nullopt;
  LeaderHistory h;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::vector<std::string_view> f = Fields(lines[i]);
    if (f[0] == "month" && f.size() == 2) {
      const auto month = NumberOf<int>(f[1]);
      if (!month || (*month != 0 && !ValidMonth(*month))) return std::nullopt;
      h.month = *month;
    } else if (f[0] == "winner" && f.size() == 5) {
      const auto month = NumberOf<int>(f[1]);
      const auto score = NumberOf<long long>(f[2]);
      if (!month || !ValidMonth(*month) || !score) return std::nullopt;
      h.winners.push_back({*month, Clean(f[4]), Clean(f[3]), *score});
    } else if (f[0] == "day" && f.size() == 2) {
      const auto day = NumberOf<int>(f[1]);
      if (!day || *day < 1 || *day > 31 || (!h.days.empty() && h.days.back().day >= *day))
        return std::nullopt;
      h.days.push_back({*day, {}});
    } else if (f[0] == "score" && f.size() == 4 && !h.days.empty()) {
      const auto score = NumberOf<long long>(f[1]);
      if (!score) return std::nullopt;
      h.days.back().scores.push_back({Clean(f[3]), Clean(f[2]), *score});
    } else {
      return std::nullopt;
    }
  }
  return h;
}

std::optional<LeaderHistory> LoadLeaderHistory(const std::string& door_dir) {
  const auto text = gramble::ReadWholeFile(door_dir + "/" + kLeaderHistoryFileName, 1 << 20);
  if (!text) {
    if (errno == ENOENT) return LeaderHistory{};
    return std::nullopt;
  }
  return ParseLeaderHistory(*text);
}

void SaveLeaderHistory(const std::string& door_dir, const LeaderHistory& history,
                       gramble::FileSync* sync) {
  const std::string path = door_dir + "/" + kLeaderHistoryFileName;
  if (sync != nullptr) {
    gramble::ReplaceFile(path, LeaderHistoryText(history), kPlaceHistory, *sync);
  } else {
    gramble::ReplaceFile(path, LeaderHistoryText(history), kPlaceHistory);
  }
}

}  // namespace league
