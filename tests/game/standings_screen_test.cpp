// The inter-BBS standings screen: its heading, its pages of 15, the caller's own entry, and
// what of other BBSes' texts reaches the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/score_screens.h"
#include "records/exchange_file.h"
#include "tests/game/score_screens_fixture.h"

namespace gramble {
namespace {

using gramble::testing::CrLfLines;
using gramble::testing::Entry;
using gramble::testing::Pad;
using gramble::testing::ScoreScreensTest;
using gramble::testing::WriteBytes;

// A text as DisplayText centres it on an 80-column row.
std::string CentredRow(const std::string& text) {
  return Pad(std::string((80 - text.size()) / 2 - 1, ' ') + text, 80);
}

class StandingsScreenTest : public ScoreScreensTest {
 protected:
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

TEST_F(StandingsScreenTest, AFreshFileShowsTheHeadingWithNoPriorWinner) {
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

TEST_F(StandingsScreenTest, AnEntrysColumnsAndColours) {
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

TEST_F(StandingsScreenTest, PagesOfFifteenThenENTERAndTheTopTenFile) {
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

// Another user's link at the top-ten file would show the caller whatever file it leads to.
TEST_F(StandingsScreenTest, AnotherUsersLinkAtTheTopTenFileIsNotShown) {
  WriteBytes(Path("outside"), "NOT FOR CALLERS\r\n");
  const std::string link = Path(kTopTenFileName).string();
  ASSERT_EQ(symlink(Path("outside").c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  WriteRanked(3);
  Answer({"\r", "\r"});
  TakeSent();
  // VSTBAR.ERR is the working directory's.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  Show();
  std::filesystem::current_path(before);
  EXPECT_EQ(screens.size(), 1u);
  EXPECT_EQ(extra_waits, 0);
  EXPECT_EQ(port.Sent().find("NOT FOR CALLERS"), std::string::npos);
  std::ifstream log(Path("VSTBAR.ERR"));
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_NE(line.find(link + " is a symbolic link of user 65534, not followed"), std::string::npos)
      << line;
  EXPECT_FALSE(std::getline(log, line)) << line;
}

TEST_F(StandingsScreenTest, EAtThePromptEndsAtOnce) {
  WriteBytes(Path(kTopTenFileName), "THE TOP TEN OF THE NETWORK\r\n");
  WriteRanked(31);
  Answer({"e"});
  TakeSent();
  Show();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(ShownEntries(screens[0]), Numbers(1, 15));
  EXPECT_EQ(extra_waits, 0);
  EXPECT_EQ(port.Sent().find("TOP TEN"), std::string::npos);
}

TEST_F(StandingsScreenTest, AtMostMaxListEntriesAreCounted) {
  WriteRanked(10);
  settings.MaxListEntries = 4;
  Answer({"\r"});
  Show();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(ShownEntries(screens[0]), Numbers(1, 4));
}

TEST_F(StandingsScreenTest, TheCallersOwnEntryBlinks) {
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
TEST_F(StandingsScreenTest, ForeignControlCharactersNeverReachTheTerminal) {
  ExchangeHeader header = NewExchangeHeader(" 1.5");
  header.PriorWinnerName = "\x1b]0;OWNED\a\f";
  header.PriorWinnerBbs = std::string("NUL\0BBS", 7);
  WriteExchange({Entry("EVIL\x1b]0;X\a", 50, "\x1b[2J\fBBS", "\x07\x1b]9;", "\f\x1b\a"),
                 Entry(std::string(25, '\0'), 40, std::string(35, '\x1b'))},
                header);
  const Standings standings = LoadStandings(dir.Path());
  Answer({"\r"});
  TakeSent();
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

}  // namespace
}  // namespace gramble
