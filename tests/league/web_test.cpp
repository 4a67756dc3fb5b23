// The league seen outside the door: the view made of what a BBS holds (ranked as the door ranks
// its standings), the history the race is drawn from, the texts of other BBSes escaped for each
// format, the ANSI bulletin as a BBS's terminal draws it, and the files written only when they
// change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "base/file_names.h"
#include "doorkit/console/virtual_screen.h"
#include "league/league_outside.h"
#include "league/league_pages.h"
#include "league/league_publish.h"
#include "league/web_text.h"
#include "tests/league/web_fixture.h"

namespace league::testing {
namespace {

using gramble::testing::TempDir;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Summary(const ViewEntry& e) {
  return std::to_string(e.rank) + " " + e.player + "@" + e.bbs + " " + e.location + " " +
         std::to_string(e.score) + " " + e.last_play;
}

TEST(LeagueViewTest, RanksAsTheDoorsStandingsWithEachBbsAndItsLastExchange) {
  TempDir dir;
  const LeagueView v = MakeLeagueView(FixtureSources(dir.Path()));
  std::vector<std::string> ranked;
  for (const ViewEntry& e : v.entries) ranked.push_back(Summary(e));
  // The tie keeps file order, the escape byte is gone, the 0 score is not shown.
  EXPECT_EQ(ranked, (std::vector<std::string>{
                        "1 ALICE@NODE A CA 900 06-10", "2 BOB@NODE B TX 800 06-10",
                        "3 CAROL@NODE A CA 800 06-08", "4 HANNA@HUB BBS NY 700 06-09",
                        "5 <script>alert(1)</script>@NODE B TX 650 06-10",
                        "6 DAN[2J@HUB BBS NY 500 06-10", "7 ERIN@NODE A CA 300 06-10"}));
  ASSERT_EQ(v.bbses.size(), 3u);
  EXPECT_EQ(v.bbses[1].name, "NODE A");
  std::vector<int> node_a_ranks;
  for (const ViewEntry& e : v.bbses[1].players) node_a_ranks.push_back(e.rank);
  EXPECT_EQ(node_a_ranks, (std::vector<int>{1, 3, 7}));
  EXPECT_EQ(v.last_exchange, (ViewTime{20260610, 120000}));
  ASSERT_TRUE(v.prior);
  EXPECT_EQ(v.prior->player, "ZED");
  EXPECT_EQ(v.prior->month, 202605);
  ASSERT_EQ(v.winners.size(), 2u);
  EXPECT_EQ(v.winners[0].month, 202605);  // newest first
  EXPECT_EQ(v.days_in_month, 30);
}

TEST(LeagueViewTest, ChartsTheFiveLeadersOnTheDaysTheyWereAmongTheFirst) {
  TempDir dir;
  const LeagueView v = MakeLeagueView(FixtureSources(dir.Path()));
  ASSERT_EQ(v.leaders.size(), 5u);
  const auto days = [](const LeaderLine& l) {
    std::string text;
    for (const LeaderLine::Point& p : l.points)
      text += std::to_string(p.day) + ":" + std::to_string(p.score) + " ";
    return text;
  };
  EXPECT_EQ(v.leaders[0].player, "ALICE");
  EXPECT_EQ(days(v.leaders[0]), "1:100 3:250 7:600 10:900 ");
  EXPECT_EQ(days(v.leaders[2]), "3:150 7:500 10:800 ");  // CAROL, absent on day 1
  EXPECT_EQ(v.leaders[4].player, "<script>alert(1)</script>");
  EXPECT_EQ(days(v.leaders[4]), "7:400 10:650 ");
}

TEST(LeagueViewTest, AHistoryOfAnotherMonthDrawsNoDaysAndAnEmptyLeagueHasNoLeaders) {
  TempDir dir;
  ViewSources s = FixtureSources(dir.Path());
  s.history.month = 202605;
  for (const LeaderLine& l : MakeLeagueView(s).leaders) EXPECT_TRUE(l.points.empty()) << l.player;

  const LeagueView empty = MakeLeagueView(FixtureSources(dir.Path(), {}));
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_TRUE(empty.leaders.empty());
  EXPECT_EQ(empty.bbses.size(), 3u);
}

TEST(LeaderHistoryTest, ADayIsNotedOnceAndANewMonthStartsAfresh) {
  TempDir dir;
  WriteFixtureExchange(dir.Path(), kFixtureEntries);
  const gramble::Standings ranked = gramble::LoadStandings(dir.Path());
  LeaderHistory h;
  EXPECT_TRUE(NoteDay(h, 202606, 10, ranked));
  EXPECT_FALSE(NoteDay(h, 202606, 10, ranked));  // the same table again changes nothing
  EXPECT_TRUE(NoteDay(h, 202606, 4, ranked));    // an earlier day goes before it
  ASSERT_EQ(h.days.size(), 2u);
  EXPECT_EQ(h.days[0].day, 4);
  EXPECT_EQ(h.days[1].scores.size(), 7u);  // the shown entries, the 0 score left out
  EXPECT_EQ(h.days[1].scores[5].player, "DAN[2J");

  EXPECT_TRUE(NoteWinner(h, {202605, "ZED", "NODE B", 1234}));
  EXPECT_FALSE(NoteWinner(h, {202605, "ZED", "NODE B", 1234}));
  for (int m = 202501; m <= 202512; ++m) NoteWinner(h, {m, "W", "B", 1});
  EXPECT_EQ(h.winners.size(), kWinnersKeptInHistory);
  EXPECT_EQ(h.winners.back().month, 202605);
  EXPECT_EQ(h.winners.front().month, 202502);

  SaveLeaderHistory(dir.Path(), h);
  EXPECT_EQ(LoadLeaderHistory(dir.Path()), h);

  EXPECT_TRUE(NoteDay(h, 202607, 1, ranked));
  EXPECT_EQ(h.days.size(), 1u);
  EXPECT_EQ(h.winners.size(), kWinnersKeptInHistory);  // the winners outlive their month
}

TEST(LeaderHistoryTest, AMissingFileIsEmptyAndADamagedOneIsRefused) {
  TempDir dir;
  EXPECT_EQ(LoadLeaderHistory(dir.Path()), LeaderHistory{});
  for (const std::string& text :
       {std::string("not a history\r\n"), std::string("GRAMBLE LEAGUE HISTORY 1\r\nday\t40\r\n"),
        std::string("GRAMBLE LEAGUE HISTORY 1\r\nscore\t5\tB\tN\r\n"),
        std::string("GRAMBLE LEAGUE HISTORY 1\r\nday\t5\r\nday\t3\r\n")}) {
    SCOPED_TRACE(text);
    std::ofstream(dir.Path(kLeaderHistoryFileName), std::ios::binary) << text;
    EXPECT_FALSE(LoadLeaderHistory(dir.Path()));
  }
}

TEST(LeaderHistoryTest, AMomentCountsForADayOfTheLeaguesMonth) {
  const struct {
    int month;
    gramble::LocalTime now;
    int day;
  } cases[] = {
      {202606, {2026, 6, 10, 12, 0, 0}, 10},
      {202606, {2026, 7, 1, 0, 30, 0}, 30},  // the hub closes the month a day late
      {202402, {2024, 3, 1, 9, 0, 0}, 29},   // a leap year's February
      {202612, {2027, 1, 1, 9, 0, 0}, 31},
      {202607, {2026, 6, 30, 23, 0, 0}, 1},  // a clock still in the month before
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.month);
    EXPECT_EQ(DayOfLeagueMonth(c.month, c.now), c.day);
  }
}

TEST(WebTextTest, TextsFromOtherBbsesCannotBecomeMarkupAndKeepOnlyPrintableCharacters) {
  const struct {
    std::string text;
    std::string html;
    std::string json;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
       "\"\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\""},
      {"A&B \"Q\" 'S'", "A&amp;B &quot;Q&quot; &#39;S&#39;", "\"A\\u0026B \\\"Q\\\" 'S'\""},
      {"back\\slash", "back\\slash", "\"back\\\\slash\""},
      {"CAF\x82 \x9b\x1b[2J\x07\xff\x7f", "CAFé ¢[2J", "\"CAFé ¢[2J\""},
      {"\xc9\xcd\xbb", "╔═╗", "\"╔═╗\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HtmlText(c.text), c.html);
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

// Cell by cell, as a BBS's terminal draws the bulletin.
TEST(LeagueBulletinTest, TheAnsiBulletinDrawsTheTopTwentyAndThePriorWinnerIn80Columns) {
  TempDir dir;
  std::vector<FixtureEntry> many = kFixtureEntries;
  for (int i = 0; i < 20; ++i)
    many.push_back({"NODE B", "EXTRA" + std::to_string(i), 100.0 - i, "TX"});
  const LeagueView v = MakeLeagueView(FixtureSources(dir.Path(), many));
  const std::string ans = AnsiLeagueBulletin(v);
  gramble::VirtualScreen screen;
  screen.Write(ans);

  const auto row = [&](int r) {
    return std::string(gramble::TrimTrailingBlanks(screen.RowText(r)));
  };
  EXPECT_EQ(row(1), "  GRAMBLE League - Top Twenty for June 2026");
  EXPECT_EQ(screen.At(1, 3).attr, gramble::MakeAttribute(15, 1));
  EXPECT_EQ(screen.At(1, 79).attr, gramble::MakeAttribute(15, 1));  // the bar to column 79
  EXPECT_EQ(row(2), "  Prior winner: ZED of NODE B with 1234");
  EXPECT_EQ(screen.At(2, 3).attr, gramble::MakeAttribute(14, 0));
  EXPECT_EQ(row(3).substr(0, 19), "  Rank  Player Name");
  EXPECT_EQ(row(4),
            "     1  ALICE                           900  NODE A                         CA");
  EXPECT_EQ(screen.At(4, 10).attr, gramble::MakeAttribute(11, 0));  // the leader stands out
  EXPECT_EQ(row(8).substr(0, 33), "     5  <script>alert(1)</script>");
  EXPECT_EQ(screen.At(8, 9).ch, '<');
  EXPECT_EQ(screen.At(8, 9).attr, gramble::MakeAttribute(7, 0));
  EXPECT_EQ(row(9).substr(0, 14), "     6  DAN[2J");  // its escape byte never reached the screen
  EXPECT_EQ(row(23).substr(0, 16), "    20  EXTRA12 ");
  EXPECT_EQ(row(24), "");  // twenty entries, no more
  EXPECT_EQ(screen.Clears(), 1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.At(r, 80).ch, ' ') << "row " << r;

  // The plain bulletin is the same lines without their colours.
  std::string drawn;
  for (int r = 1; r <= 23; ++r) drawn += row(r) + "\r\n";
  std::string plain;
  for (const std::string& line : gramble::SplitTextLines(PlainLeagueBulletin(v)))
    plain += std::string(gramble::TrimTrailingBlanks(line)) + "\r\n";
  EXPECT_EQ(plain, drawn);
  EXPECT_EQ(PlainLeagueBulletin(v).find('\x1b'), std::string::npos);
}

TEST(LeagueBulletinTest, AnEmptyLeagueSaysSo) {
  TempDir dir;
  ViewSources s = FixtureSources(dir.Path(), {});
  s.standings.header.PriorWinnerName = "No Prior Month High Score";
  const std::string plain = PlainLeagueBulletin(MakeLeagueView(s));
  EXPECT_NE(plain.find("  Prior winner: none yet\r\n"), std::string::npos);
  EXPECT_NE(plain.find("  No scores yet this month.\r\n"), std::string::npos);
}

class LeaguePublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = MakeLeagueView(FixtureSources(dir.Path()));
    mkdir(dir.Path("www").c_str(), 0755);
    mkdir(dir.Path("bull").c_str(), 0755);
  }
  PublishOutcome Publish(const PublishFolders& folders) {
    return WriteLeagueFiles(view, folders, [&](const std::string& line) { log.push_back(line); });
  }
  ino_t Inode(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
  }

  TempDir dir;
  LeagueView view;
  std::vector<std::string> log;
  const PublishFolders both{dir.Path("www"), dir.Path("bull")};
};

TEST_F(LeaguePublishTest, FilesAreWrittenWholeAndOnlyWhenTheyChange) {
  PublishOutcome o = Publish(both);
  EXPECT_EQ(o.written, 4);
  EXPECT_FALSE(o.failed);
  EXPECT_EQ(Slurp(dir.Path("www/index.html")), IndexPage(view));
  EXPECT_EQ(Slurp(dir.Path("www/standings.json")), StandingsFeed(view));
  EXPECT_EQ(Slurp(dir.Path("bull/LEAGUE.ANS")), AnsiLeagueBulletin(view));
  EXPECT_EQ(Slurp(dir.Path("bull/LEAGUE.ASC")), PlainLeagueBulletin(view));
  const std::vector<std::string> paths = {dir.Path("www/index.html"),
                                          dir.Path("www/standings.json"),
                                          dir.Path("bull/LEAGUE.ANS"), dir.Path("bull/LEAGUE.ASC")};
  std::vector<ino_t> before;
  for (const std::string& p : paths) before.push_back(Inode(p));

  // Nothing changed: no file is replaced (a replaced file has a new inode).
  o = Publish(both);
  EXPECT_EQ(o.written, 0);
  EXPECT_EQ(o.unchanged, 4);
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(Inode(paths[i]), before[i]) << paths[i];

  // A later exchange with one BBS changes the page and the feed; the bulletins show no times.
  view.bbses[2].last_exchange = {20260610, 130000};
  o = Publish(both);
  EXPECT_EQ(o.written, 2);
  EXPECT_EQ(o.unchanged, 2);
  EXPECT_EQ(Inode(paths[2]), before[2]);
  EXPECT_NE(Slurp(paths[0]).find("2026-06-10 13:00"), std::string::npos);
  EXPECT_TRUE(log.empty()) << log[0];
  // No temporary file is left beside them.
  int files = 0;
  for (const char* folder : {"www", "bull"}) {
    for (const auto& e : std::filesystem::directory_iterator(dir.Path(folder))) {
      (void)e;
      ++files;
    }
  }
  EXPECT_EQ(files, 4);
}

TEST_F(LeaguePublishTest, AFolderThatCannotBeWrittenIsLoggedOnceAndTheOtherIsStillWritten) {
  std::ofstream(dir.Path("a-file")) << "x";
  const struct {
    std::string web_dir;
    const char* logged;
  } cases[] = {{dir.Path("missing"), "web_dir "}, {dir.Path("a-file"), "web_dir "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.web_dir);
    log.clear();
    std::filesystem::remove(dir.Path("bull/LEAGUE.ANS"));
    const PublishOutcome o = Publish({c.web_dir, dir.Path("bull")});
    EXPECT_TRUE(o.failed);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind(c.logged + c.web_dir + " ", 0), 0u) << log[0];
    EXPECT_TRUE(std::filesystem::exists(dir.Path("bull/LEAGUE.ANS")));
  }
  // Off: nothing written, nothing logged.
  log.clear();
  const PublishOutcome off = Publish({});
  EXPECT_FALSE(off.failed);
  EXPECT_EQ(off.written + off.unchanged, 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(LeaguePublishTest, AFifoOrAFolderWhereAFileGoesIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(dir.Path("www/index.html").c_str(), 0644), 0);
  mkdir(dir.Path("bull/LEAGUE.ASC").c_str(), 0755);
  const PublishOutcome o = Publish(both);
  EXPECT_TRUE(o.failed);
  EXPECT_EQ(o.written, 2);  // standings.json and LEAGUE.ANS
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "cannot write " + dir.Path("www/index.html") + ": it is not a regular file");
  EXPECT_EQ(log[1], "cannot write " + dir.Path("bull/LEAGUE.ASC") + ": it is not a regular file");
  struct stat s {};
  ASSERT_EQ(lstat(dir.Path("www/index.html").c_str(), &s), 0);
  EXPECT_TRUE(S_ISFIFO(s.st_mode));
}

// What a node does after each answer: its own history of the month, day by day, from what the
// answers brought, and the monthly winners from their prior winner.
TEST(PublishOutsideTest, ANodeBuildsItsHistoryFromWhatEachRoundBrought) {
  TempDir dir;
  mkdir(dir.Path("www").c_str(), 0755);
  std::vector<std::string> log;
  const auto publish = [&](int day) {
    return PublishOutside({.door_dir = dir.Path(),
                           .bbs_name = "NODE A",
                           .month = 202606,
                           .now = {2026, 6, day, 9, 30, 0},
                           .bbses = {{"HUB BBS", "NY", {20260600 + day, 93000}}},
                           .winners = {}},
                          {dir.Path("www"), ""}, [&](const std::string& l) { log.push_back(l); });
  };
  std::vector<FixtureEntry> entries = kFixtureEntries;
  WriteFixtureExchange(dir.Path(), entries);
  EXPECT_EQ(publish(3).written, 2);
  entries[1].score = 1000;  // ALICE
  WriteFixtureExchange(dir.Path(), entries);
  EXPECT_EQ(publish(10).written, 2);
  struct stat before {};
  stat(dir.Path(kLeaderHistoryFileName).c_str(), &before);
  const PublishOutcome again = publish(10);
  EXPECT_EQ(again.written, 0);
  struct stat after {};
  stat(dir.Path(kLeaderHistoryFileName).c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the history was not rewritten either

  const std::string feed = Slurp(dir.Path("www/standings.json"));
  EXPECT_NE(feed.find("{\"player\": \"ALICE\", \"bbs\": \"NODE A\", \"days\": "
                      "[{\"day\": 3, \"score\": 900}, {\"day\": 10, \"score\": 1000}]}"),
            std::string::npos)
      << feed;
  EXPECT_NE(feed.find("\"winners\": [\n    {\"month\": \"2026-05\", \"player\": \"ZED\""),
            std::string::npos)
      << feed;
  EXPECT_TRUE(log.empty());

  std::ofstream(dir.Path(kLeaderHistoryFileName), std::ios::binary) << "garbage";
  EXPECT_FALSE(publish(11).failed);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "GRAMBLE.LEAGUE.HIS is damaged or cannot be read; starting it afresh");
  ASSERT_TRUE(LoadLeaderHistory(dir.Path()));
  EXPECT_EQ(LoadLeaderHistory(dir.Path())->days.size(), 1u);
}

}  // namespace
}  // namespace league::testing
