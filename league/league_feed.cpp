// standings.json: the page's figures for other programs (a BBS's web front end, a league's
// site). docs/league-feed.md is its schema; "version" changes only when a field changes meaning
// or goes, never for one added.
#include <cstdio>

#include "league/league_pages.h"
#include "league/web_text.h"

namespace league {
namespace {

std::string Month(int month) {
  if (month == 0) return "null";
  char text[16];
  std::snprintf(text, sizeof text, "\"%04d-%02d\"", month / 100, month % 100);
  return text;
}

std::string Time(const ViewTime& t) { return t.Known() ? "\"" + ViewTimeIso(t) + "\"" : "null"; }

std::string Entry(const ViewEntry& e, const std::string& indent) {
  return indent + "{\"rank\": " + std::to_string(e.rank) + ", \"player\": " + JsonString(e.player) +
         ", \"bbs\": " + JsonString(e.bbs) + ", \"location\": " + JsonString(e.location) +
         ", \"score\": " + std::to_string(e.score) + ", \"last_play\": " + JsonString(e.last_play) +
         "}";
}

std::string Winner(const ViewWinner& w) {
  return "{\"month\": " + Month(w.month) + ", \"player\": " + JsonString(w.player) +
         ", \"bbs\": " + JsonString(w.bbs) + ", \"score\": " + std::to_string(w.score) + "}";
}

// Items joined as JSON array members, one a line.
template <typename Items, typename Each>
std::string List(const Items& items, Each each, const std::string& indent) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += each(items[i]);
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  return out + indent + "]";
}

}  // namespace

std::string StandingsFeed(const LeagueView& v) {
  std::string j = "{\n";
  j += "  \"version\": " + std::to_string(kFeedVersion) + ",\n";
  j += "  \"published_by\": " + JsonString(v.bbs_name) + ",\n";
  j += "  \"month\": " + Month(v.month) + ",\n";
  j += "  \"days_in_month\": " + std::to_string(v.days_in_month) + ",\n";
  j += "  \"last_exchange\": " + Time(v.last_exchange) + ",\n";
  j += "  \"prior_winner\": " + (v.prior ? Winner(*v.prior) : std::string("null")) + ",\n";
  j += "  \"winners\": " +
       List(
           v.winners, [](const ViewWinner& w) { return "    " + Winner(w); }, "  ") +
       ",\n";
  j += "  \"standings\": " +
       List(
           v.entries, [](const ViewEntry& e) { return Entry(e, "    "); }, "  ") +
       ",\n";
  j +=
      "  \"bbses\": " +
      List(
          v.bbses,
          [](const ViewBbs& b) {
            return "    {\"name\": " + JsonString(b.name) +
                   ", \"location\": " + JsonString(b.location) +
                   ", \"last_exchange\": " + Time(b.last_exchange) + ",\n     \"players\": " +
                   List(
                       b.players, [](const ViewEntry& e) { return Entry(e, "       "); }, "     ") +
                   "}";
          },
          "  ") +
      ",\n";
  j += "  \"leaders\": " +
       List(
           v.leaders,
           [](const LeaderLine& l) {
             std::string days = "[";
             for (std::size_t i = 0; i < l.points.size(); ++i) {
               if (i > 0) days += ", ";
               days += "{\"day\": " + std::to_string(l.points[i].day) +
                       ", \"score\": " + std::to_string(l.points[i].score) + "}";
             }
             return "    {\"player\": " + JsonString(l.player) + ", \"bbs\": " + JsonString(l.bbs) +
                    ", \"days\": " + days + "]}";
           },
           "  ") +
       "\n";
  return j + "}\n";
}

}  // namespace league
