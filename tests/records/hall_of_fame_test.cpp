// The hall of fame: the month label and entry text, the two files' bytes as months are added,
// the copies, and the trim to the newest months.
#include "records/hall_of_fame.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "rankings_test_support.h"

namespace gramble {
namespace {

using gramble::testing::CrLfLines;
using gramble::testing::ExitCodeOf;
using gramble::testing::RankingsTest;
using gramble::testing::ReadBytes;
using gramble::testing::Spawn;
using gramble::testing::WriteBytes;

// The title is 27 characters long, which is odd, so centring it on an 80-column screen always
// meets a half: (80 - 27) / 2 = 26.5.
constexpr char kTitle[] = "Grambles       Hall of Fame";
// Seven characters of label and gap, the name filled with dots to 30, one blank and the score
// right-aligned in eight: 7 + 30 + 1 + 8 = 46.
const std::string kSmithEntry = "05/95  SMITH" + std::string(25, '.') + "     1234";

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// The label's year comes from the last play's date when that parses, however old the month is.
// Without a usable date it comes from today, less one year when today is in January, so January
// 2000 gives 99. The month is the one passed in.
TEST(MonthLabelTest, TheClosedMonthAndItsYear) {
  const struct {
    const char* name;
    const char* month;
    // Written MM-DD-YY. An empty string, eight blanks, month 13, day 00 or a letter among the
    // digits each count as no date.
    const char* last_play;
    PlayDay today;
    const char* label;
  } cases[] = {
      {"May closed in June", "05", "05-31-95", {1995, 6, 1}, "05/95"},
      {"December closed in January", "12", "12-28-95", {1996, 1, 2}, "12/95"},
      {"October closed in February", "10", "10-30-25", {2026, 2, 3}, "10/25"},
      {"a month twelve months old", "06", "06-10-94", {1995, 6, 15}, "06/94"},
      {"no date: this year", "05", "", {1995, 6, 1}, "05/95"},
      {"no date in January: last year", "12", "", {1996, 1, 1}, "12/95"},
      {"no date in January 2000", "12", "        ", {2000, 1, 1}, "12/99"},
      {"month 13 is no date", "05", "13-01-94", {1995, 6, 1}, "05/95"},
      {"day 00 is no date", "05", "05-00-94", {1995, 6, 1}, "05/95"},
      {"letters are no date", "05", "05-10-9x", {1995, 6, 1}, "05/95"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MonthLabel(c.month, c.last_play, c.today), c.label);
  }
}

// Trailing blanks go before the dots are added, so a name padded to 30 gives the same text as the
// bare name, while blanks inside a name stay. A score of more than eight digits is not cut:
// 123456789 makes the text 47 characters instead of 46.
TEST(HallOfFameEntryTextTest, LabelDottedNameAndScore) {
  const struct {
    std::string name;
    double score;
    std::string text;
  } cases[] = {
      {"SMITH", 1234, kSmithEntry},
      {"SMITH" + Blanks(25), 1234, kSmithEntry},
      {"JOHN Q PUBLIC", 7, "05/95  JOHN Q PUBLIC................." + Blanks(8) + "7"},
      {std::string(30, 'N'), 99999999, "05/95  " + std::string(30, 'N') + " 99999999"},
      {"BIG", 123456789, "05/95  BIG" + std::string(27, '.') + " 123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HallOfFameEntryText(c.name, c.score, "05/95"), c.text);
  }
  // The centring tests below count on this width: (80 - 46) / 2 = 17 blanks.
  EXPECT_EQ(kSmithEntry.size(), 46u);
}

using HallOfFameTest = RankingsTest;

// Neither file exists beforehand, so one append has to write the header and the entry in both.
TEST_F(HallOfFameTest, FirstEntryWritesBothHeaders) {
  AppendHallOfFameEntry(dir.Path(), {"05/95", "SMITH", 1234}, "The Test BBS");
  // "The Test BBS" has 12 characters: 34 blanks; the title 27: 26.5 blanks, half to even 26;
  // the entry 46: 17.
  EXPECT_EQ(ReadBytes(Path("BRMHOF.ASC")), Blanks(34) + "The Test BBS\r\n" + Blanks(26) + kTitle +
                                               "\r\n \r\n" + Blanks(17) + kSmithEntry + "\r\n");
  // The ANSI file opens with a line that clears the screen, so its header is four lines against
  // the plain file's three. The colour sequences take no part in the centring: the entry still
  // gets 17 blanks.
  EXPECT_EQ(ReadBytes(Path("BRMHOF.ANS")),
            "\x1b[2J\r\n\x1b[1;34m" + Blanks(34) + "The Test BBS\r\n\x1b[1;31m" + Blanks(26) +
                kTitle + "\r\n \r\n" + Blanks(17) + "\x1b[1;33m05/95  \x1b[1;36mSMITH" +
                std::string(25, '.') + " \x1b[1;37m    1234\r\n");
}

TEST_F(HallOfFameTest, CentringRoundsHalvesToEvenAndNeverPadsNegatively) {
  const struct {
    std::string bbs;
    std::size_t blanks;
  } cases[] = {
      {std::string(13, 'B'), 34},  // 33.5
      {std::string(15, 'B'), 32},  // 32.5
      {std::string(79, 'B'), 0},   // 0.5
      {std::string(80, 'B'), 0},  {std::string(85, 'B'), 0}, {"", 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bbs.size());
    // The header is written only when a file is missing. If the files stayed, the first line would
    // still show the previous case's name.
    std::filesystem::remove(Path("BRMHOF.ASC"));
    std::filesystem::remove(Path("BRMHOF.ANS"));
    AppendHallOfFameEntry(dir.Path(), {"05/95", "SMITH", 1234}, c.bbs);
    EXPECT_EQ(CrLfLines(ReadBytes(Path("BRMHOF.ASC")))[0], Blanks(c.blanks) + c.bbs);
    // Index 1, because the line that clears the screen comes first in this file.
    EXPECT_EQ(CrLfLines(ReadBytes(Path("BRMHOF.ANS")))[1], "\x1b[1;34m" + Blanks(c.blanks) + c.bbs);
  }
}

// Only the 49-character entry tells the two roundings apart: 15.5 becomes 16 in the plain file and
// 15 in the ANSI one. At 16.5 and 14.5 the even number is also the lower one, so both files agree.
TEST_F(HallOfFameTest, LongScoresCentreHalfToEvenInThePlainFileAndDownInTheAnsiOne) {
  const struct {
    double score;
    std::size_t plain_blanks;
    std::size_t ansi_blanks;
  } cases[] = {
      {1234, 17, 17},             // 46 characters
      {123456789, 16, 16},        // 47: 16.5
      {12345678901.0, 16, 15},    // 49: 15.5
      {1234567890123.0, 14, 14},  // 51: 14.5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    std::filesystem::remove(Path("BRMHOF.ASC"));
    std::filesystem::remove(Path("BRMHOF.ANS"));
    AppendHallOfFameEntry(dir.Path(), {"05/95", "SMITH", c.score}, "BBS");
    const std::string entry = HallOfFameEntryText("SMITH", c.score, "05/95");
    EXPECT_EQ(CrLfLines(ReadBytes(Path("BRMHOF.ASC")))[3], Blanks(c.plain_blanks) + entry);
    const std::string ansi = CrLfLines(ReadBytes(Path("BRMHOF.ANS")))[4];
    // The escape character right after the blanks proves the count is exact; with one blank more,
    // a blank would stand in its place.
    EXPECT_EQ(ansi.substr(0, c.ansi_blanks + 1), Blanks(c.ansi_blanks) + "\x1b");
  }
}

TEST_F(HallOfFameTest, LaterMonthsAddOneLineAndAMissingFileGetsItsHeaderAgain) {
  AppendHallOfFameEntry(dir.Path(), {"04/95", "ANN", 500}, "The Test BBS");
  AppendHallOfFameEntry(dir.Path(), {"05/95", "SMITH", 1234}, "The Test BBS");
  // Three header lines and two entries here, four and two in the ANSI file: the second append adds
  // no header.
  EXPECT_EQ(CrLfLines(ReadBytes(Path("BRMHOF.ASC"))).size(), 5u);
  EXPECT_EQ(CrLfLines(ReadBytes(Path("BRMHOF.ANS"))).size(), 6u);

  std::filesystem::remove(Path("BRMHOF.ANS"));
  // Each file is judged by itself: only the missing ANSI file gets a header, and so the new BBS
  // name, while the plain file keeps the old one.
  AppendHallOfFameEntry(dir.Path(), {"06/95", "BOB", 99}, "Renamed BBS");
  const std::vector<std::string> plain = CrLfLines(ReadBytes(Path("BRMHOF.ASC")));
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(plain[0], Blanks(34) + "The Test BBS");
  EXPECT_EQ(plain[5], Blanks(17) + HallOfFameEntryText("BOB", 99, "06/95"));
  const std::vector<std::string> ansi = CrLfLines(ReadBytes(Path("BRMHOF.ANS")));
  // Four header lines and the new entry. The two earlier months are not brought back from the
  // plain file.
  ASSERT_EQ(ansi.size(), 5u);
  EXPECT_EQ(ansi[0], "\x1b[2J");
  // "Renamed BBS" has 11 characters: 34.5 blanks, half to even 34.
  EXPECT_EQ(ansi[1], "\x1b[1;34m" + Blanks(34) + "Renamed BBS");
  EXPECT_EQ(ansi[2], "\x1b[1;31m" + Blanks(26) + kTitle);
  EXPECT_EQ(ansi[3], " ");
  EXPECT_NE(ansi[4].find("\x1b[1;33m06/95"), std::string::npos);
}

TEST_F(HallOfFameTest, AnEntryAfterALastLineWithoutItsEndStartsALine) {
  // The last line has no CR LF, so the append must write one before its entry, or both would run
  // together on one line.
  WriteBytes(Path("BRMHOF.ASC"), "header\r\ntitle\r\n \r\nold entry");
  WriteBytes(Path("BRMHOF.ANS"), "");
  AppendHallOfFameEntry(dir.Path(), {"05/95", "SMITH", 1234}, "BBS");
  EXPECT_EQ(ReadBytes(Path("BRMHOF.ASC")),
            "header\r\ntitle\r\n \r\nold entry\r\n" + Blanks(17) + kSmithEntry + "\r\n");
  // An empty file exists: it gets the entry but no header.
  EXPECT_EQ(CrLfLines(ReadBytes(Path("BRMHOF.ANS"))).size(), 1u);
}

// ---- Trim ---------------------------------------------------------------------------------

// A hall of fame of header lines and then entries "ENTRY 1" ... "ENTRY n".
std::string HallWith(std::size_t header, int entries, const std::string& line_end = "\r\n") {
  std::string text;
  for (std::size_t i = 1; i <= header; ++i) text += "HEADER " + std::to_string(i) + line_end;
  // Entries are numbered from the oldest to the newest, so the ones a trim keeps have the highest
  // numbers.
  for (int n = 1; n <= entries; ++n) text += "ENTRY " + std::to_string(n) + line_end;
  return text;
}

// The file's name decides how many lines count as header: three for the plain file, four for the
// ANSI one. Lines after those are months, and the oldest are dropped until the wanted number is
// left. The lines kept come out with CR LF, even if they ended in a lone LF or the last had no
// end.
TEST_F(HallOfFameTest, TrimKeepsTheHeaderAndTheNewestMonths) {
  const struct {
    const char* name;
    const char* file;
    std::string before;
    // The setting is text: its leading number counts, so " 2 months" is 2, and "2.5" rounds to the
    // even 2. Zero, a negative number or no number keeps every month.
    std::string kept;
    // The first case cuts nine characters off the entries, the length of "ENTRY 1" and its CR LF.
    std::string after;
  } cases[] = {
      {"13 months, 12 kept", "BRMHOF.ASC", HallWith(3, 13), "12",
       "HEADER 1\r\nHEADER 2\r\nHEADER 3\r\n" + HallWith(0, 13).substr(9)},
      {"the ANSI file's header is 4 lines", "BRMHOF.ANS", HallWith(4, 3), "1",
       HallWith(4, 0) + "ENTRY 3\r\n"},
      {"exactly the months kept", "BRMHOF.ASC", HallWith(3, 12), "12", HallWith(3, 12)},
      {"0 keeps every month", "BRMHOF.ASC", HallWith(3, 40), "0", HallWith(3, 40)},
      {"a negative number too", "BRMHOF.ASC", HallWith(3, 40), "-2", HallWith(3, 40)},
      {"no number at all", "BRMHOF.ASC", HallWith(3, 40), "lots", HallWith(3, 40)},
      {"the line's leading number", "BRMHOF.ASC", HallWith(3, 5), " 2 months",
       HallWith(3, 0) + "ENTRY 4\r\nENTRY 5\r\n"},
      {"rounded half to even", "BRMHOF.ASC", HallWith(3, 5), "2.5",
       HallWith(3, 0) + "ENTRY 4\r\nENTRY 5\r\n"},
      {"shorter than its header", "BRMHOF.ANS", "ONLY LINE\r\n", "1", "ONLY LINE\r\n"},
      {"no last line end", "BRMHOF.ASC", HallWith(3, 4).substr(0, HallWith(3, 4).size() - 2), "2",
       HallWith(3, 0) + "ENTRY 3\r\nENTRY 4\r\n"},
      {"lone LF line ends", "BRMHOF.ASC", HallWith(3, 4, "\n"), "1",
       HallWith(3, 0) + "ENTRY 4\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(c.file), c.before);
    settings.MaxHallOfFameEntries = c.kept;
    TrimHallOfFame(settings, c.file);
    EXPECT_EQ(ReadBytes(Path(c.file)), c.after);
  }
}

TEST_F(HallOfFameTest, TrimHandlesFilesOfAnyLengthAndLongLines) {
  const std::string long_line(200, 'L');
  std::string before = HallWith(3, 0);
  for (int n = 1; n <= 500; ++n) before += long_line + std::to_string(n) + "\r\n";
  WriteBytes(Path("BRMHOF.ASC"), before);
  settings.MaxHallOfFameEntries = "120";
  TrimHallOfFame(settings, "BRMHOF.ASC");
  const std::vector<std::string> lines = CrLfLines(ReadBytes(Path("BRMHOF.ASC")));
  // Three header lines and 120 months. Of 500 entries the first one kept is 500 - 120 + 1 = 381.
  ASSERT_EQ(lines.size(), 123u);
  EXPECT_EQ(lines[2], "HEADER 3");
  EXPECT_EQ(lines[3], long_line + "381");
  EXPECT_EQ(lines.back(), long_line + "500");
}

TEST_F(HallOfFameTest, AFailedTrimLeavesTheFileAsItWas) {
  // One month too many, so the trim has to write. The new file would need 142 bytes, well past the
  // limit of 64 set below.
  const std::string before = HallWith(3, 13);
  WriteBytes(Path("BRMHOF.ASC"), before);
  settings.MaxHallOfFameEntries = "12";
  // A disk that fills up part-way, in a node of its own: no file may grow past 64 bytes.
  const int trimmed = ExitCodeOf(Spawn([&] {
    // By default this signal ends the process. Ignored, it lets the write that passes the limit
    // fail with an error, which the trim can report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      TrimHallOfFame(settings, "BRMHOF.ASC");
    } catch (const DoorFailure& failure) {
      // The exit code carries the outcome out of the child: 3 for a failure at the trim's write, 2
      // for one at another place, 0 for no failure.
      return failure.Place() == kPlaceHallOfFameTrimWrite ? 3 : 2;
    }
    return 0;
  }));
  EXPECT_EQ(trimmed, 3) << "the trim did not fail where it writes";
  // The old bytes survive a write that failed part-way, so the new text must not be written over
  // the old file directly.
  EXPECT_EQ(ReadBytes(Path("BRMHOF.ASC")), before);
  // Nothing of the new file is left beside the old one.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(HallOfFameTest, AMissingFileHasNothingToTrim) {
  settings.MaxHallOfFameEntries = "1";
  // A missing file is no error: an exception here would fail the test, and the file must not be
  // created either.
  TrimHallOfFame(settings, "BRMHOF.ASC");
  EXPECT_FALSE(std::filesystem::exists(Path("BRMHOF.ASC")));
}

// ---- Copies -------------------------------------------------------------------------------

TEST_F(HallOfFameTest, PublishCopiesLineForLineUnlessNone) {
  // The last line has no end; the copy gets one, because copying goes by lines and ends each with
  // CR LF.
  WriteBytes(Path("BRMHOF.ASC"), "plain 1\r\nplain 2");
  WriteBytes(Path("BRMHOF.ANS"), "ansi 1\r\n");
  const struct {
    const char* name;
    std::string plain_copy;
    std::string ansi_copy;
    bool plain_written;
    bool ansi_written;
  } cases[] = {
      {"both", Path("COPY.ASC"), Path("COPY.ANS"), true, true},
      {"NONE in any case and with blanks", "none  ", "NoNe", false, false},
      {"only the ANSI one", "NONE", Path("COPY.ANS"), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy left by an earlier case would look as if this one had written it.
    std::filesystem::remove(Path("COPY.ASC"));
    std::filesystem::remove(Path("COPY.ANS"));
    settings.HallOfFameCopyPath = c.plain_copy;
    settings.HallOfFameAnsiCopyPath = c.ansi_copy;
    const std::filesystem::path was = std::filesystem::current_path();
    // If NONE were taken for a file name, it would be a relative path. Working inside the test
    // directory puts such a file where the check below looks for it.
    std::filesystem::current_path(dir.Path());
    PublishHallOfFame(settings);
    std::filesystem::current_path(was);
    EXPECT_FALSE(std::filesystem::exists(Path("none  ")) || std::filesystem::exists(Path("NoNe")) ||
                 std::filesystem::exists(Path("NONE")));
    EXPECT_EQ(std::filesystem::exists(Path("COPY.ASC")), c.plain_written);
    EXPECT_EQ(std::filesystem::exists(Path("COPY.ANS")), c.ansi_written);
    if (c.plain_written) {
      EXPECT_EQ(ReadBytes(Path("COPY.ASC")), "plain 1\r\nplain 2\r\n");
    }
    if (c.ansi_written) {
      EXPECT_EQ(ReadBytes(Path("COPY.ANS")), "ansi 1\r\n");
    }
  }
}

TEST_F(HallOfFameTest, ACopyPathThatCannotBeWrittenFails) {
  WriteBytes(Path("BRMHOF.ASC"), "plain\r\n");
  WriteBytes(Path("BRMHOF.ANS"), "ansi\r\n");
  settings.HallOfFameCopyPath = Path("NO/SUCH/DIR/COPY.ASC");
  try {
    PublishHallOfFame(settings);
    // Without this, a publish that returned quietly would pass the test.
    ADD_FAILURE() << "no failure";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.Number(), kErrPathNotFound);
  }
}

}  // namespace
}  // namespace gramble
