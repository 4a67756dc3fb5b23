#include "league/top_ten.h"

#include <algorithm>
#include <cstdio>

#include "base/fixed_record.h"
#include "records/exchange_file.h"
#include "records/player_record.h"

namespace league {
namespace {

constexpr char kCsi[] = "\x1b[";

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string Shown(std::string_view text) {
  return std::string(gramble::TrimTrailingBlanks(gramble::ShownName(text)));
}

std::string Score(double score) {
  char text[32];
  std::snprintf(text, sizeof text, "%9lld", gramble::WholeExchangeScore(score));
  return text;
}

}  // namespace

std::string ShownTopTen(std::string_view screen) {
  std::string shown;
  shown.reserve(screen.size());
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const auto byte = static_cast<unsigned char>(screen[i]);
    if (byte == 0x1b) {
      std::size_t end = i + 1;
      if (end < screen.size() && screen[end] == '[') {
        ++end;
        while (end < screen.size() && end - i < 16 &&
               ((screen[end] >= '0' && screen[end] <= '9') || screen[end] == ';'))
          ++end;
        if (end < screen.size() && (screen[end] == 'm' || screen[end] == 'J')) {
          shown.append(screen.substr(i, end - i + 1));
          i = end;
        }
      }
      continue;
    }
    const bool printable = (byte >= 0x20 && byte < 0x7f) || (byte >= 0x80 && byte < 0xff);
    if (printable && byte != 0x9b) shown.push_back(screen[i]);
    if (byte == '\r' || byte == '\n') shown.push_back(screen[i]);
  }
  return shown;
}

std::string MonthName(MonthNumber month) {
  static const char* const kNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
  const int m = month % 100;
  if (m < 1 || m > 12) return "no month";
  return std::string(kNames[m - 1]) + " " + std::to_string(month / 100);
}

std::string TopTenScreen(MonthNumber month, const std::vector<gramble::ExchangeEntry>& entries,
                         const std::vector<Winner>& winners) {
  struct Row {
    double score;
    std::size_t order;
    const gramble::ExchangeEntry* entry;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double score = gramble::ExchangeScore(entries[i].Score);
    if (gramble::WholeExchangeScore(score) > 0) rows.push_back({score, i, &entries[i]});
  }
  const std::size_t shown = std::min<std::size_t>(10, rows.size());
  std::partial_sort(rows.begin(), rows.begin() + static_cast<long>(shown), rows.end(),
                    [](const Row& a, const Row& b) {
                      return a.score != b.score ? a.score > b.score : a.order < b.order;
                    });
  std::string out = std::string(kCsi) + "2J" + kCsi + "1;37;44m" +
                    Padded("  GRAMBLE League - Top Ten for " + MonthName(month), 79) + kCsi +
                    "0;37;40m\r\n\r\n";
  out += std::string(kCsi) + "1;33m" + "    Player Name                  Score  BBS Name" +
         "                            LOC\r\n";
  for (std::size_t i = 0; i < shown; ++i) {
    const gramble::ExchangeEntry& e = *rows[i].entry;
    char rank[24];
    std::snprintf(rank, sizeof rank, "%2zu. ", i + 1);
    out += std::string(kCsi) + "1;37m" + rank + Padded(Shown(e.Name.substr(0, 25)), 25) + kCsi +
           "1;31m" + Score(rows[i].score) + "  " + kCsi + "1;36m" +
           Padded(Shown(e.PlayerBbs.substr(0, 35)), 34) + " " + kCsi + "1;33m" +
           Padded(Shown(e.Location.substr(0, 3)), 3) + "\r\n";
  }
  if (shown == 0) out += std::string(kCsi) + "0;37m    No scores yet this month.\r\n";
  out += std::string("\r\n") + kCsi + "1;37;44m" + Padded("  Monthly Winners", 79) + kCsi +
         "0;37;40m\r\n";
  const std::size_t first = winners.size() > kWinnersKept ? winners.size() - kWinnersKept : 0;
  for (std::size_t i = winners.size(); i-- > first;) {
    const Winner& w = winners[i];
    out += std::string(kCsi) + "1;32m" + Padded("    " + MonthName(w.month), 20) + kCsi + "1;37m" +
           Padded(Shown(w.name), 25) + kCsi + "1;31m" + Score(w.score) + "  " + kCsi + "1;36m" +
           Padded(Shown(w.bbs), 24).substr(0, 24) + "\r\n";
  }
  if (winners.empty()) out += std::string(kCsi) + "0;37m    None yet.\r\n";
  out += std::string(kCsi) + "0m";
  return out;
}

}  // namespace league
