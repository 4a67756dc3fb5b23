// LEAGUE.ANS and LEAGUE.ASC: the league's top twenty and the prior winner for the BBS's
// bulletin menu, where callers look before they open the door. 80 columns and 23 rows, lines
// ended by CR LF and never reaching the last column (a terminal would wrap there); the ANSI one
// in code page 437 with colours, the plain one the same lines without them. Other BBSes' texts
// keep only their printable characters.
#include <cstdio>

#include "base/fixed_record.h"
#include "league/league_pages.h"
#include "league/top_ten.h"
#include "records/player_record.h"

namespace league {
namespace {

constexpr std::size_t kLineWidth = 79;
constexpr char kCsi[] = "\x1b[";

std::string Fitted(std::string_view text, std::size_t width) {
  std::string fitted = gramble::ShownName(text).substr(0, width);
  fitted.resize(width, ' ');
  return fitted;
}

std::string Cut(std::string text) {
  text.resize(std::min(text.size(), kLineWidth));
  return text;
}

struct Lines {
  std::string title;
  std::string prior;
  std::string heading;
  std::vector<std::string> entries;  // or the one line that says there are none
};

Lines BulletinLines(const LeagueView& v) {
  Lines l;
  l.title = Fitted("  GRAMBLE League - Top Twenty for " +
                       (v.month == 0 ? std::string("this month") : MonthName(v.month)),
                   kLineWidth);
  l.prior = v.prior
                ? Cut("  Prior winner: " + gramble::ShownName(v.prior->player) + " of " +
                      gramble::ShownName(v.prior->bbs) + " with " + std::to_string(v.prior->score))
                : "  Prior winner: none yet";
  l.heading =
      "  Rank  " + Fitted("Player Name", 25) + "     Score  " + Fitted("BBS Name", 30) + " LOC";
  for (const ViewEntry& e : TopEntries(v, kBulletinEntries)) {
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "%9lld", e.score);
    char rank[16];
    std::snprintf(rank, sizeof rank, "%4d", e.rank);
    l.entries.push_back(Cut("  " + std::string(rank) + "  " + Fitted(e.player, 25) + " " + numbers +
                            "  " + Fitted(e.bbs, 30) + " " + Fitted(e.location, 3)));
  }
  if (l.entries.empty()) l.entries.push_back("  No scores yet this month.");
  return l;
}

std::string Csi(std::string_view code) { return std::string(kCsi).append(code); }

}  // namespace

std::string AnsiLeagueBulletin(const LeagueView& v) {
  const Lines l = BulletinLines(v);
  std::string out = Csi("0m") + Csi("2J") + Csi("1;1H");
  out += Csi("1;37;44m") + l.title + Csi("0;37;40m") + "\r\n";
  out += Csi("1;33m") + l.prior + "\r\n";
  out += Csi("1;32m") + l.heading + "\r\n";
  for (std::size_t i = 0; i < l.entries.size(); ++i) {
    // The leader stands out; the rest in white.
    out += Csi(i == 0 && !v.entries.empty() ? "1;36m" : "0;37m") + l.entries[i] + "\r\n";
  }
  return out + Csi("0m");
}

std::string PlainLeagueBulletin(const LeagueView& v) {
  const Lines l = BulletinLines(v);
  std::string out = std::string(gramble::TrimTrailingBlanks(l.title)) + "\r\n" + l.prior + "\r\n" +
                    l.heading + "\r\n";
  for (const std::string& e : l.entries) out += e + "\r\n";
  return out;
}

}  // namespace league
