// What the league shows outside the door, made from one LeagueView: the web page (index.html,
// with the month's race drawn in it), the feed for other programs (standings.json, its schema in
// docs/league-feed.md) and the two bulletins a BBS's bulletin menu shows (LEAGUE.ANS in ANSI and
// code page 437, LEAGUE.ASC in plain text, 80 columns). Pure: a view in, the file's bytes out,
// so that the same view always gives the same bytes.
#pragma once

#include <string>

#include "league/league_view.h"

namespace league {

inline constexpr char kIndexPageName[] = "index.html";
inline constexpr char kFeedName[] = "standings.json";
inline constexpr char kAnsiBulletinName[] = "LEAGUE.ANS";
inline constexpr char kPlainBulletinName[] = "LEAGUE.ASC";
inline constexpr int kFeedVersion = 1;
inline constexpr std::size_t kBulletinEntries = 20;

// A page that needs nothing from the network: its style in it, no script.
std::string IndexPage(const LeagueView& view);
std::string StandingsFeed(const LeagueView& view);
std::string AnsiLeagueBulletin(const LeagueView& view);
std::string PlainLeagueBulletin(const LeagueView& view);

// "2026-06-10 12:00", and "2026-06-10T12:00:00" for machines; empty when not known.
std::string ViewTimeText(const ViewTime& t);
std::string ViewTimeIso(const ViewTime& t);

}  // namespace league
