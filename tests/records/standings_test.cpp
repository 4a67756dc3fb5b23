// The inter-BBS standings: their order, the screen with its pages, and the two bulletins.
#include "records/standings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rankings_test_support.h"

namespace gramble {
namespace {

using gramble::testing::CrLfLines;
using gramble::testing::Pad;
using gramble::testing::RankingsTest;
using gramble::testing::ReadBytes;
using gramble::testing::WriteBytes;

ExchangeEntry Entry(const std::string& name, double score, const std::string& bbs = "Far BBS",
                    const std::string& plays = "    3", const std::string& location = "NY ") {
  ExchangeEntry e;
  e.PlayerBbs = bbs;
  e.Name = name;
  e.Score = score;
  e.GameTag = "GRAMBLE0";
  e.ScoreDate = "06-01";
  e.Spare = " ";
  e.Location = location;
  e.Plays = plays;
  return e;
}

// A text as DisplayText centres it on an 80-column row.
std::string CentredRow(const std::string& text) {
  return Pad(std::string((80 - text.size()) / 2 - 1, ' ') + text, 80);
}

class StandingsTest : public RankingsTest {
 protected:
  void WriteExchange(const std::vector<ExchangeEntry>& entries,
                     ExchangeHeader header = NewExchangeHeader(" 1.5")) {
    std::string bytes = PackExchangeHeader(header);
    for (const ExchangeEntry& e : entries) bytes += PackExchangeEntry(e);
    WriteBytes(Path(kExchangeFileName), bytes);
  }

  // n entries scoring 1000 - i for entry i, named ENTRY i.
  void WriteRanked(int n, std::vector<ExchangeEntry> extra = {}) {
    std::vector<ExchangeEntry> entries = extra;
    for (int i = 1; i <= n; ++i) entries.push_back(Entry("ENTRY " + std::to_string(i), 1000 - i));
    WriteExchange(entries);
  }

  // The numbers of the entries a screen shows, row by row from row 7 to 21 (0: an empty row).
  static std::vector<int> ShownEntries(const Screen& screen) {
    std::vector<int> shown;
    for (int row = 7; row <= 21; ++row) {
      const std::string& text = screen[static_cast<std::size_t>(row - 1)];
      shown.push_back(text.starts_with("ENTRY ") ? std::stoi(text.substr(6, 3)) : 0);
    }
    return shown;
  }

  static std::vector<int> Numbers(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    numbers.resize(15, 0);
    return numbers;
  }

  void Show(std::string_view player_name = "NOBODY") {
    ShowStandings(kit, LoadStandings(dir.Path()), settings, player_name);
  }
};

TEST_F(StandingsTest, LoadedInOrderOfWholeScoresWithTiesInFileOrder) {
  WriteExchange({Entry("A", 10.2), Entry("B", 30), Entry("C", 10.9),
                 Entry("D", std::numeric_limits<double>::quiet_NaN()), Entry("E", 1e300),
                 Entry("F", -4), Entry("G", 30.5)});
  const Standings standings = LoadStandings(dir.Path());
  std::string order;
  std::vector<long long> scores;
  for (const StandingsEntry& e : standings.entries) {
    order += e.Name[0];
    scores.push_back(e.Score);
  }
  EXPECT_EQ(order, "BGACDEF");
  EXPECT_EQ(scores, (std::vector<long long>{30, 30, 10, 10, 0, 0, -4}));
  EXPECT_EQ(standings.entries[0].PlayerBbs, Pad("Far BBS", 35));
  EXPECT_EQ(standings.entries[0].Location, "NY ");
}

// What the screens and bulletins use: the entries scoring above 0 alone, ranked as LoadStandings
// ranks them, from a file of several blocks with ties between blocks, damaged and negative
// scores, and a long run of zero bytes (a sparse file's) ending in a partial record.
TEST_F(StandingsTest, TheShownStandingsAreTheEntriesAboveZeroInOrder) {
  const int count = 3 * static_cast<int>(kExchangeRecordsPerRead) + 7;
  std::vector<ExchangeEntry> entries;
  std::vector<std::pair<long long, std::string>> positive;  // whole score, name; in file order
  for (int i = 0; i < count; ++i) {
    const double score = i % 5 == 0    ? 0
                         : i % 7 == 0  ? -3
                         : i % 11 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                       : (i * 37) % 13 + 0.75;
    const std::string name = "E" + std::to_string(i);
    entries.push_back(Entry(name, score));
    if (score >= 1) positive.emplace_back(static_cast<long long>(score), Pad(name, 25));
  }
  WriteExchange(entries);
  const std::filesystem::path path = Path(kExchangeFileName);
  constexpr std::size_t kZeroEntries = 1000;
  std::filesystem::resize_file(
      path, std::filesystem::file_size(path) + kZeroEntries * kExchangeRecordSize + 17);
  std::stable_sort(positive.begin(), positive.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  const Standings shown = LoadShownStandings(dir.Path());
  std::vector<std::pair<long long, std::string>> got;
  for (const StandingsEntry& e : shown.entries) got.emplace_back(e.Score, e.Name);
  EXPECT_EQ(got, positive);
  EXPECT_EQ(shown.header.WriterVersion, " 1.5 ");
  EXPECT_EQ(LoadStandings(dir.Path()).entries.size(), count + kZeroEntries);
}

TEST_F(StandingsTest, AFreshFileShowsTheHeadingWithNoPriorWinner) {
  MergeLocalPlayers(dir.Path(), {settings.BbsName});
  Answer({"\r"});
  Show();
  ASSERT_EQ(screens.size(), 1u);
  const Screen& screen = screens[0];
  EXPECT_EQ(screen[0], CentredRow(" GRAMBLE Inter-BBS Standings "));
  EXPECT_EQ(screen[2], CentredRow("Prior Winner: No Prior Month High Score,  0"));
  EXPECT_EQ(screen[4], Pad("Player Name..............   Score Plays BBS Name"
                           "..........................  LOC",
                           80));
  EXPECT_EQ(At(5, 1).attr, MakeAttribute(15, 4));
  for (int row = 7; row <= 21; ++row)
    EXPECT_EQ(screen[static_cast<std::size_t>(row - 1)], Pad("", 80));
}

TEST_F(StandingsTest, AnEntrysColumnsAndColours) {
  ExchangeHeader header = NewExchangeHeader(" 1.5");
  header.PriorWinnerName = "JANE DOE";
  header.PriorWinnerBbs = "Far Away BBS";
  header.PriorWinnerScore = 12345.75;
  WriteExchange({Entry("SMITH", 1234.9, "A BBS Whose Name Has 35 Characters.", "   12", "CA ")},
                header);
  Answer({"\r"});
  Show();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0][2], CentredRow("Prior Winner: JANE DOE, Far Away BBS 12345"));
  EXPECT_EQ(screens[0][6], Pad("SMITH", 25) + "    1234" + "   12" + "  " +
                               "A BBS Whose Name Has 35 Characters" + "  " + "CA  ");
  const struct {
    int col;
    std::uint8_t attr;
  } cells[] = {{1, MakeAttribute(15, 0)},
               {29, MakeAttribute(12, 0)},
               {36, MakeAttribute(10, 0)},
               {41, MakeAttribute(11, 0)},
               {77, MakeAttribute(14, 0)}};
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell.col);
    EXPECT_EQ(At(7, cell.col).attr, cell.attr);
  }
}

TEST_F(StandingsTest, PagesOfFifteenThenENTERAndTheTopTenFile) {
  WriteBytes(Path("gramble.t10"), "THE TOP TEN OF THE NETWORK\r\n");
  // Scores of 0 or less use no row.
  WriteRanked(31, {Entry("ZERO", 0), Entry("BELOW", -10)});
  Answer({"\r", "\r", "\r"});
  Show();
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(ShownEntries(screens[0]), Numbers(1, 15));
  EXPECT_EQ(ShownEntries(screens[1]), Numbers(16, 30));
  EXPECT_EQ(ShownEntries(screens[2]), Numbers(31, 31));
  EXPECT_NE(screens[2][22].find("ENTER"), std::string::npos);  // the closing pause
  EXPECT_EQ(screens[3][0].substr(0, 26), "THE TOP TEN OF THE NETWORK");
  EXPECT_EQ(extra_waits, 1);  // the top-ten file's own pause
}

TEST_F(StandingsTest, EAtThePromptEndsAtOnce) {
  WriteBytes(Path(kTopTenFileName), "THE TOP TEN OF THE NETWORK\r\n");
  WriteRanked(31);
  Answer({"e"});
  port.TakeSent();
  Show();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(ShownEntries(screens[0]), Numbers(1, 15));
  EXPECT_EQ(extra_waits, 0);
  EXPECT_EQ(port.Sent().find("TOP TEN"), std::string::npos);
}

TEST_F(StandingsTest, AtMostMaxListEntriesAreCounted) {
  WriteRanked(10);
  settings.MaxListEntries = 4;
  Answer({"\r"});
  Show();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(ShownEntries(screens[0]), Numbers(1, 4));
}

TEST_F(StandingsTest, TheCallersOwnEntryBlinks) {
  // The caller plays under an alias: the entry of that name at this BBS is the caller's, not
  // the one of the caller's full name, nor the alias at another BBS.
  caller.FullName = "TEST CALLER";
  WriteExchange({Entry("THE ALIAS", 300, "Other BBS"), Entry("the alias", 200, "THE TEST BBS"),
                 Entry("TEST CALLER", 100, settings.BbsName)});
  Answer({"\r"});
  Show("The Alias");
  EXPECT_EQ(At(7, 1).attr, MakeAttribute(15, 0));
  EXPECT_EQ(At(8, 1).attr, MakeAttribute(12, 0, true));
  EXPECT_EQ(At(8, 26).attr, MakeAttribute(12, 0));
  EXPECT_EQ(At(9, 1).attr, MakeAttribute(15, 0));
}

// What another BBS wrote reaches neither the caller's terminal nor the bulletins as control
// characters.
TEST_F(StandingsTest, ForeignControlCharactersNeverReachTheTerminal) {
  ExchangeHeader header = NewExchangeHeader(" 1.5");
  header.PriorWinnerName = "\x1b]0;OWNED\a\f";
  header.PriorWinnerBbs = std::string("NUL\0BBS", 7);
  WriteExchange({Entry("EVIL\x1b]0;X\a", 50, "\x1b[2J\fBBS", "\x07\x1b]9;", "\f\x1b\a"),
                 Entry(std::string(25, '\0'), 40, std::string(35, '\x1b'))},
                header);
  const Standings standings = LoadStandings(dir.Path());
  Answer({"\r"});
  port.TakeSent();
  ShowStandings(kit, standings, settings, "NOBODY");
  const std::string sent = port.Sent();
  EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
  EXPECT_EQ(sent.find('\a'), std::string::npos);
  EXPECT_EQ(sent.find('\f'), std::string::npos);
  EXPECT_EQ(sent.find('\0'), std::string::npos);
  EXPECT_EQ(screens[0][6].substr(0, 25), Pad("EVIL]0;X", 25));

  const std::string plain = PlainStandingsBulletin(standings, "GRAMBLE");
  EXPECT_EQ(plain.find_first_of(std::string("\x1b\a\f\0", 4)), std::string::npos);
  const std::string ansi = AnsiStandingsBulletin(standings, "GRAMBLE");
  EXPECT_EQ(ansi.find_first_of(std::string("\a\f\0", 3)), std::string::npos);
  EXPECT_EQ(ansi.find("\x1b]"), std::string::npos);
  for (const std::string& line : CrLfLines(plain)) EXPECT_LE(line.size(), 80u) << line;
}

class StandingsBulletinsTest : public StandingsTest {
 protected:
  void SetUp() override {
    StandingsTest::SetUp();
    ExchangeHeader header = NewExchangeHeader(" 1.5");
    header.PriorWinnerName = "JANE DOE";
    header.PriorWinnerBbs = "Far Away BBS";
    header.PriorWinnerScore = 12345.75;
    WriteExchange({Entry("BOB", 500, settings.BbsName, "   12", "   "), Entry("ZERO", 0),
                   Entry("ANN", 900, "Other BBS", "    3", "CA "), Entry("BELOW", -5)},
                  header);
  }
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string kAnn = Pad("ANN", 25) + "     900 " + "    3 " + Pad("Other BBS", 34) + " CA ";
const std::string kBob = Pad("BOB", 25) + "     500 " + "   12 " + Pad("The Test BBS", 34) + "    ";

TEST_F(StandingsBulletinsTest, PlainBytes) {
  EXPECT_EQ(PlainStandingsBulletin(LoadStandings(dir.Path()), "GRAMBLE"),
            Lines({
                // 41 - (49 + 1) / 2 blanks before the 49 characters
                std::string(16, ' ') + "GRAMBLE    I n t e r - B B S    S T A N D I N G S",
                " ",
                std::string(20, ' ') + "Prior Winner: JANE DOE, Far Away BBS 12345",
                " ",
                "Player Name..............   Score Plays BBS Name.......................... LOC",
                " ",
                kAnn,
                kBob,
            }));
}

TEST_F(StandingsBulletinsTest, AnsiBytes) {
  EXPECT_EQ(
      AnsiStandingsBulletin(LoadStandings(dir.Path()), "GRAMBLE"),
      Lines({
          "\x1b[2J",
          std::string(15, ' ') + "\x1b[1;37;41m GRAMBLE    I n t e r - B B S    S T A N D I N G S ",
          "\x1b[1;37;40m ",
          std::string(20, ' ') + "\x1b[1;33;40mPrior Winner: JANE DOE, Far Away BBS 12345",
          "\x1b[1;37;40m ",
          "\x1b[1;37;41mPlayer Name..............   Score Plays BBS Name......"
          ".................... LOC",
          "\x1b[1;37;40m ",
          "\x1b[1;36;40m" + kAnn,
          "\x1b[1;36;40m" + kBob,
      }));
}

TEST_F(StandingsBulletinsTest, WrittenToTheirPathsUnlessNone) {
  const Standings standings = LoadStandings(dir.Path());
  settings.BulletinPath = Path("STAND.TXT");
  settings.AnsiBulletinPath = "none";
  WriteBytes(Path("STAND.TXT"), std::string(10000, 'x'));
  WriteStandingsBulletins(standings, settings, "GRAMBLE");
  EXPECT_EQ(ReadBytes(Path("STAND.TXT")), PlainStandingsBulletin(standings, "GRAMBLE"));

  settings.BulletinPath = "NONE";
  settings.AnsiBulletinPath = Path("STAND.ANS");
  WriteStandingsBulletins(standings, settings, "GRAMBLE");
  EXPECT_EQ(ReadBytes(Path("STAND.ANS")), AnsiStandingsBulletin(standings, "GRAMBLE"));
  EXPECT_FALSE(std::filesystem::exists(Path("none")));
}

}  // namespace
}  // namespace gramble
