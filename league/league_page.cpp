// index.html: the league's month for a browser, a phone's or a desktop's. One file, its style
// inside, no script, no font or picture from elsewhere; tables with captions and header cells
// so that a screen reader reads them as tables, and the race as an inline SVG chart with its
// text alternative.
#include <algorithm>
#include <cstdio>

#include "league/league_pages.h"
#include "league/top_ten.h"
#include "league/web_text.h"

namespace league {
namespace {

constexpr std::size_t kTopTen = 10;

constexpr char kStyle[] =
    "body{font-family:system-ui,-apple-system,\"Segoe UI\",sans-serif;line-height:1.4;"
    "color:#1b1b1b;background:#fdfdfd;margin:0 auto;max-width:64rem;padding:1rem}"
    "h1{font-size:1.6rem;margin:.2rem 0}h2{font-size:1.25rem;margin:1.5rem 0 .5rem}"
    "p{margin:.3rem 0}.wide{overflow-x:auto}"
    "table{border-collapse:collapse;width:100%;margin:.3rem 0 1rem}"
    "caption{text-align:left;font-weight:600;padding:.3rem 0}"
    "th,td{padding:.25rem .5rem;border-bottom:1px solid #ccd;text-align:left;"
    "vertical-align:top}"
    "thead th{background:#e6eaf2}tbody th{font-weight:600}"
    ".n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    ".bbses{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(24rem,100%),1fr));gap:0 "
    "1.5rem}"
    "figure{margin:0}figure>svg{display:block;width:100%;height:auto;max-width:40rem}"
    "figcaption{margin:.3rem 0}"
    ".legend{list-style:none;padding:0;margin:.5rem 0;display:flex;flex-wrap:wrap;"
    "gap:.3rem 1.5rem}"
    ".legend svg{width:2.5rem;height:.75rem;vertical-align:middle;margin-right:.4rem}"
    "footer{margin-top:2rem;color:#555;font-size:.9rem}"
    // On a phone's width the location joins the BBS's cell and the day of the last play goes,
    // so that the score stays in view without scrolling.
    ".also{display:none}"
    "@media (max-width:40rem){body{padding:.5rem;font-size:.95rem}th,td{padding:.2rem .3rem}"
    "h1{font-size:1.3rem}.wide .opt{display:none}.also{display:inline}"
    "tbody th{overflow-wrap:anywhere}}";

// The five lines' colours (told apart by their dashes too, for a reader who cannot tell the
// colours apart).
struct LineStyle {
  const char* colour;
  const char* dashes;
};
constexpr LineStyle kLineStyles[kLeadersCharted] = {{"#1f5fb4", ""},
                                                    {"#c62828", "8 4"},
                                                    {"#2e7d32", "2 3"},
                                                    {"#6a3d9a", "10 3 2 3"},
                                                    {"#e65100", "5 2 1 2"}};

std::string Number(long long n) { return std::to_string(n); }

std::string MonthText(int month) { return month == 0 ? "no month yet" : MonthName(month); }

// "Jun 10" for the entry's MM-DD; the text itself when it is not a date.
std::string LastPlayText(const std::string& mm_dd) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int m = 0, d = 0;
  char rest = 0;
  if (mm_dd.size() == 5 && std::sscanf(mm_dd.c_str(), "%2d-%2d%c", &m, &d, &rest) == 2 && m >= 1 &&
      m <= 12 && d >= 1 && d <= 31) {
    return std::string(kMonths[m - 1]) + " " + std::to_string(d);
  }
  return HtmlText(mm_dd);
}

std::string TimeElement(const ViewTime& t) {
  if (!t.Known()) return "not known here";
  return "<time datetime=\"" + ViewTimeIso(t) + "\">" + ViewTimeText(t) + "</time>";
}

std::string PlayerLabel(const std::string& player, const std::string& bbs) {
  return HtmlText(player) + " (" + HtmlText(bbs) + ")";
}

// A table of entries; columns as asked.
struct Columns {
  bool bbs = true;
  bool location = true;
};
std::string EntriesTable(const std::string& caption, const std::vector<ViewEntry>& entries,
                         Columns columns) {
  std::string t = "<div class=\"wide\"><table>\n<caption>" + caption + "</caption>\n";
  t += "<thead><tr><th scope=\"col\" class=\"n\">Rank</th><th scope=\"col\">Player</th>";
  if (columns.bbs) t += "<th scope=\"col\">BBS</th>";
  if (columns.location) t += "<th scope=\"col\" class=\"opt\">Location</th>";
  t += "<th scope=\"col\" class=\"n\">Score</th><th scope=\"col\" class=\"opt\">Last play</th>"
       "</tr></thead>\n";
  t += "<tbody>\n";
  for (const ViewEntry& e : entries) {
    t += "<tr><td class=\"n\">" + Number(e.rank) + "</td><th scope=\"row\">" + HtmlText(e.player) +
         "</th>";
    if (columns.bbs) {
      t += "<td>" + HtmlText(e.bbs);
      if (columns.location && !e.location.empty())
        t += "<span class=\"also\">, " + HtmlText(e.location) + "</span>";
      t += "</td>";
    }
    if (columns.location) t += "<td class=\"opt\">" + HtmlText(e.location) + "</td>";
    t += "<td class=\"n\">" + Number(e.score) + "</td><td class=\"opt\">" +
         LastPlayText(e.last_play) + "</td></tr>\n";
  }
  return t + "</tbody>\n</table></div>\n";
}

std::string WinnersTable(const std::vector<ViewWinner>& winners) {
  std::string t =
      "<div class=\"wide\"><table>\n<caption>The last monthly winners, newest first</caption>\n"
      "<thead><tr><th scope=\"col\">Month</th><th scope=\"col\">Player</th>"
      "<th scope=\"col\">BBS</th><th scope=\"col\" class=\"n\">Score</th></tr></thead>\n<tbody>\n";
  for (const ViewWinner& w : winners) {
    t += "<tr><th scope=\"row\">" + HtmlText(MonthText(w.month)) + "</th><td>" +
         HtmlText(w.player) + "</td><td>" + HtmlText(w.bbs) + "</td><td class=\"n\">" +
         Number(w.score) + "</td></tr>\n";
  }
  return t + "</tbody>\n</table></div>\n";
}

// The smallest 1, 2 or 5 times a power of ten at or above n.
long long RoundedUp(long long n) {
  long long step = 1;
  for (;;) {
    for (const long long f : {1, 2, 5}) {
      if (f * step >= n) return f * step;
    }
    if (step > 1000000000000000LL) return n;
    step *= 10;
  }
}

std::string Coordinate(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

std::string ViewTimeText(const ViewTime& t) {
  if (!t.Known()) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.day / 10000, t.day / 100 % 100,
                t.day % 100, t.time / 10000, t.time / 100 % 100);
  return text;
}

std::string ViewTimeIso(const ViewTime& t) {
  if (!t.Known()) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.day / 10000,
                t.day / 100 % 100, t.day % 100, t.time / 10000, t.time / 100 % 100, t.time % 100);
  return text;
}

namespace {

// The month's race: the leaders' scores day by day, an inline SVG with its title and
// description as its text alternative.
std::string RaceChart(const LeagueView& view) {
  // Small enough that its text can still be read when a phone's width scales it down.
  constexpr double kWidth = 520, kHeight = 320;
  constexpr double kLeft = 60, kRight = 14, kTop = 12, kBottom = 46;
  const double plot_w = kWidth - kLeft - kRight, plot_h = kHeight - kTop - kBottom;
  const int days = std::max(view.days_in_month, 2);
  long long top = 0;
  for (const LeaderLine& l : view.leaders) {
    for (const LeaderLine::Point& p : l.points) top = std::max(top, p.score);
  }
  const long long y_max = RoundedUp(std::max(top, 10LL));
  const auto x_of = [&](int day) { return kLeft + plot_w * (day - 1) / (days - 1); };
  const auto y_of = [&](long long score) {
    return kTop + plot_h * (1.0 - static_cast<double>(score) / static_cast<double>(y_max));
  };
  const std::string month = HtmlText(MonthText(view.month));

  std::string desc;
  for (const LeaderLine& l : view.leaders) {
    desc += PlayerLabel(l.player, l.bbs) + ": ";
    if (l.points.empty()) desc += "no day noted yet";
    for (std::size_t i = 0; i < l.points.size(); ++i) {
      if (i > 0) desc += ", ";
      desc += Number(l.points[i].score) + " on day " + Number(l.points[i].day);
    }
    desc += ". ";
  }
  if (view.leaders.empty()) desc = "No scores yet this month.";
  if (desc.back() == ' ') desc.pop_back();

  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Coordinate(kWidth) +
                  " " + Coordinate(kHeight) + "\" role=\"img\">\n";
  // The title and the description are the chart's name and text alternative.
  s += "<title>The race for " + month + ": the five leaders' scores day by day</title>\n";
  s += "<desc>" + desc + "</desc>\n";
  s += "<g font-size=\"14\" fill=\"#333\">\n";
  // Score lines and their labels.
  constexpr int kScoreSteps = 5;
  for (int i = 0; i <= kScoreSteps; ++i) {
    const long long score = y_max * i / kScoreSteps;
    const std::string y = Coordinate(y_of(score));
    s += "<line x1=\"" + Coordinate(kLeft) + "\" y1=\"" + y + "\" x2=\"" +
         Coordinate(kWidth - kRight) + "\" y2=\"" + y + "\" stroke=\"" +
         (i == 0 ? "#333" : "#ddd") + "\"/>\n";
    s += "<text x=\"" + Coordinate(kLeft - 6) + "\" y=\"" + Coordinate(y_of(score) + 4) +
         "\" text-anchor=\"end\">" + Number(score) + "</text>\n";
  }
  // Day marks: the first, every fifth, and the last unless it would crowd the fifth before it.
  s += "<line x1=\"" + Coordinate(kLeft) + "\" y1=\"" + Coordinate(kTop) + "\" x2=\"" +
       Coordinate(kLeft) + "\" y2=\"" + Coordinate(kTop + plot_h) + "\" stroke=\"#333\"/>\n";
  for (int day = 1; day <= days; ++day) {
    const bool last = day == days && day % 5 >= 2;
    if (day != 1 && day % 5 != 0 && !last) continue;
    const std::string x = Coordinate(x_of(day));
    s += "<line x1=\"" + x + "\" y1=\"" + Coordinate(kTop + plot_h) + "\" x2=\"" + x + "\" y2=\"" +
         Coordinate(kTop + plot_h + 5) + "\" stroke=\"#333\"/>\n";
    s += "<text x=\"" + x + "\" y=\"" + Coordinate(kTop + plot_h + 20) +
         "\" text-anchor=\"middle\">" + Number(day) + "</text>\n";
  }
  s += "<text x=\"" + Coordinate(kLeft + plot_w / 2) + "\" y=\"" + Coordinate(kHeight - 8) +
       "\" text-anchor=\"middle\">Day of " + month + "</text>\n";
  s += "<text transform=\"translate(14 " + Coordinate(kTop + plot_h / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">Score</text>\n";
  s += "</g>\n";
  for (std::size_t i = 0; i < view.leaders.size() && i < kLeadersCharted; ++i) {
    const LeaderLine& l = view.leaders[i];
    const LineStyle& style = kLineStyles[i];
    s += "<g class=\"leader\" stroke=\"" + std::string(style.colour) + "\" fill=\"" + style.colour +
         "\">\n<title>" + PlayerLabel(l.player, l.bbs) + "</title>\n";
    std::string points;
    for (const LeaderLine::Point& p : l.points) {
      if (!points.empty()) points += ' ';
      points += Coordinate(x_of(p.day)) + "," + Coordinate(y_of(p.score));
    }
    s += "<polyline fill=\"none\" stroke-width=\"2.5\"";
    if (*style.dashes != '\0') s += " stroke-dasharray=\"" + std::string(style.dashes) + "\"";
    s += " points=\"" + points + "\"/>\n";
    for (const LeaderLine::Point& p : l.points) {
      s += "<circle cx=\"" + Coordinate(x_of(p.day)) + "\" cy=\"" + Coordinate(y_of(p.score)) +
           "\" r=\"3.5\"/>\n";
    }
    s += "</g>\n";
  }
  return s + "</svg>\n";
}

}  // namespace

std::string IndexPage(const LeagueView& view) {
  const std::string month = HtmlText(MonthText(view.month));
  std::string p =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>GRAMBLE league standings, " +
      month + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  p += "<header>\n<h1>GRAMBLE league: " + month + "</h1>\n";
  p += "<p>Standings as " + HtmlText(view.bbs_name) +
       " holds them. Last exchange: " + TimeElement(view.last_exchange) + ".</p>\n";
  p += "<p>Prior month's winner: ";
  if (view.prior) {
    p += "<strong>" + HtmlText(view.prior->player) + "</strong> of " + HtmlText(view.prior->bbs) +
         " with " + Number(view.prior->score) + ".";
  } else {
    p += "none yet.";
  }
  p += "</p>\n</header>\n<main>\n";

  p += "<section aria-labelledby=\"race\">\n<h2 id=\"race\">The race</h2>\n<figure>\n";
  p += RaceChart(view);
  p += "<figcaption>The five leaders' scores at the end of each day of " + month +
       " that this BBS saw.</figcaption>\n<ul class=\"legend\">\n";
  for (std::size_t i = 0; i < view.leaders.size() && i < kLeadersCharted; ++i) {
    const LineStyle& style = kLineStyles[i];
    p += "<li><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 12\" "
         "aria-hidden=\"true\"><line x1=\"0\" y1=\"6\" x2=\"40\" y2=\"6\" stroke=\"" +
         std::string(style.colour) + "\" stroke-width=\"3\"";
    if (*style.dashes != '\0') p += " stroke-dasharray=\"" + std::string(style.dashes) + "\"";
    p += "/></svg>" + PlayerLabel(view.leaders[i].player, view.leaders[i].bbs) + "</li>\n";
  }
  p += "</ul>\n</figure>\n</section>\n";

  p += "<section aria-labelledby=\"top\">\n<h2 id=\"top\">Top ten</h2>\n";
  if (view.entries.empty()) {
    p += "<p>No scores yet this month.</p>\n";
  } else {
    p += EntriesTable("The ten best players of " + month, TopEntries(view, kTopTen), {});
  }
  p += "</section>\n";

  p += "<section aria-labelledby=\"all\">\n<h2 id=\"all\">The league this month</h2>\n";
  if (view.entries.empty()) {
    p += "<p>No scores yet this month.</p>\n";
  } else {
    p += EntriesTable("Every player of " + month + " with a score, best first", view.entries, {});
  }
  p += "</section>\n";

  p += "<section aria-labelledby=\"winners\">\n<h2 id=\"winners\">Monthly winners</h2>\n";
  if (view.winners.empty()) {
    p += "<p>No month has closed yet.</p>\n";
  } else {
    p += WinnersTable(view.winners);
  }
  p += "</section>\n";

  p += "<section aria-labelledby=\"bbses\">\n<h2 id=\"bbses\">By BBS</h2>\n<div class=\"bbses\">\n";
  for (const ViewBbs& b : view.bbses) {
    std::string caption = HtmlText(b.name);
    if (!b.location.empty()) caption += " (" + HtmlText(b.location) + ")";
    caption += ", last exchange: " + TimeElement(b.last_exchange);
    p += "<div>\n";
    if (b.players.empty()) {
      p += "<p><strong>" + caption + "</strong>: no scores yet this month.</p>\n";
    } else {
      p += EntriesTable(caption, b.players, {.bbs = false, .location = false});
    }
    p += "</div>\n";
  }
  p += "</div>\n</section>\n</main>\n";
  p += "<footer><p>Written by gramble-league. The same figures for programs: "
       "<a href=\"standings.json\">standings.json</a>.</p></footer>\n</body>\n</html>\n";
  return p;
}

}  // namespace league
