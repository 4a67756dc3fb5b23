#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "records/exchange_file.h"
#include "records/message_file.h"
#include "tests/game/game_fixture.h"

namespace gramble {
namespace {

using testing::Count;
using GameTest = testing::GameTest;

TEST_F(GameTest, WordsEnterTheirColumnInOrderAndScore) {
  for (const char* word : {"TAN", "ANT", "NAT", "DOGS"}) EXPECT_TRUE(CheckWord(game, word));
  EXPECT_EQ(Row(5).substr(2, 3), "ANT");
  EXPECT_EQ(Row(6).substr(2, 3), "NAT");
  EXPECT_EQ(Row(7).substr(2, 3), "TAN");
  EXPECT_EQ(Row(5).substr(12, 4), "DOGS");
  EXPECT_DOUBLE_EQ(game.GameScore, 3 * (65 + 78 + 84) + (68 + 79 + 71 + 83));
}

TEST_F(GameTest, CatAndDogsScoreFiveHundredSeventeen) {
  CheckWord(game, "CAT");
  CheckWord(game, "DOGS");
  EXPECT_DOUBLE_EQ(game.GameScore, 517);
}

TEST_F(GameTest, RejectedWordsGetTheirMessages) {
  ASSERT_TRUE(CheckWord(game, "CAT"));
  TakeSent();
  struct Case {
    const char* typed;
    const char* message;  // nullptr: nothing at all
  } cases[] = {
      {"CAT", " Word Already Used "},
      {"CAAT", " Invalid Letters in Word "},
      {"C T", " Invalid Letters in Word "},
      {"CA", nullptr},
      {"C", nullptr},
      {"CATSDOGS", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ClearLine(kit, 19, 54, 0);
    WaitSeconds(kit, 0);
    TakeSent();
    const std::int64_t before = clock.MonotonicMs();
    EXPECT_FALSE(CheckWord(game, c.typed));
    const std::string sent = TakeSent();
    if (c.message == nullptr) {
      EXPECT_EQ(sent, "");
    } else {
      EXPECT_NE(CallerRow(19).find(c.message), std::string::npos);
      EXPECT_EQ(clock.MonotonicMs() - before, 2000);
    }
  }
}

TEST_F(GameTest, NotInDictionaryPausesQuietlyAndPlayGoesOn) {
  game.config.InputTimeoutSeconds = 60;
  // Five whole seconds of the kit clock, wherever in its second the word was typed.
  for (const int into_the_second_ms : {0, 1, 500, 999}) {
    SCOPED_TRACE(into_the_second_ms);
    clock.Advance(1000 - clock.MonotonicMs() % 1000 + into_the_second_ms);
    ClearLine(kit, 19, 54, 0);
    const std::int64_t before = clock.MonotonicMs();
    EXPECT_FALSE(CheckWord(game, "SCAT"));  // its letters are dealt, the word is not listed
    // The word as the dictionary holds it, in the colour of its code.
    EXPECT_EQ(CallerRow(19).substr(53, 27), "SCAT     Not in Dictionary ");
    EXPECT_EQ(CallerScreen().At(19, 54).attr, MakeAttribute(12, 0));
    EXPECT_GT(clock.MonotonicMs() - before, 5000);
    EXPECT_LE(clock.MonotonicMs() - before, 6000);
  }
  EXPECT_EQ(game.config.InputTimeoutSeconds, 60);
}

TEST_F(GameTest, TwelfthWordCompletesAColumnAndAThirteenthIsIgnored) {
  for (int i = 0; i < 12; ++i) PlaceWord(game, std::string("Q") + char('A' + i) + "Z");
  EXPECT_EQ(Row(17).substr(0, 8), "Complete");
  EXPECT_EQ(At(17, 1).attr, MakeAttribute(14, 4));
  TakeSent();
  EXPECT_FALSE(CheckWord(game, "CAT"));
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(GameTest, RefreshBringsBackTheWholeBoard) {
  DrawBoard(game);
  ShowCounters(game);
  ShowLetters(game);
  CheckPlayTime(game);
  CheckWord(game, "NET");
  for (int i = 0; i < 12; ++i) PlaceWord(game, std::string("QQ") + char('A' + i) + "Z");
  // Everything but the message area (column 54 on, rows 17 to 22), which a refresh clears.
  auto board_row = [this](int row) { return row >= 17 ? Row(row).substr(0, 53) : Row(row); };
  std::vector<std::string> before;
  for (int row = 1; row <= 22; ++row) before.push_back(board_row(row));
  RefreshBoard(game);
  for (int row = 1; row <= 22; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(board_row(row), before[static_cast<std::size_t>(row - 1)]);
  }
  EXPECT_NE(Row(21).find("C A T N O D G S E T X Y Z Q W"), std::string::npos);
  EXPECT_EQ(Row(17).substr(10, 8), "Complete");
}

// The caller asks for the board again because the terminal lost it: every cell goes out anew,
// though the door's picture of the screen is the same as before.
TEST_F(GameTest, TheRefreshOptionSendsTheCallerTheWholeBoard) {
  RefreshBoard(game);
  TakeSent();
  Script({"r\r", "q\r"});
  PlayGame(game);
  VirtualScreen blank_terminal;
  blank_terminal.Write(TakeSent());
  for (int row = 1; row <= 21; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(blank_terminal.RowText(row), CallerRow(row));
  }
}

TEST_F(GameTest, BoardOptionsByTheWholeAnswer) {
  UseConfig({{31, "N"}});
  DrawBoard(game);
  EXPECT_EQ(Row(16).find("essage"), std::string::npos);  // no message line when switched off
  // Lower-case options work; SCORES is a word, M is ignored, junk is no word and ends nothing,
  // Q ends the game.
  Script({"r\r", "scores\r", "m\r", "\x01\x1b\xff\x7f\r", "!%@*@\r", "cat\r", "q\r"});
  PlayGame(game);
  EXPECT_EQ(game.PlayedCount, 1);
  EXPECT_EQ(game.Played[0], "CAT");
  EXPECT_TRUE(ScriptDone());

  UseConfig({{31, "Y"}});
  game.WaitingMessages = 1;
  DrawBoard(game);
  EXPECT_EQ(Row(16).substr(53, 20), "(M)essage(s) Waiting");
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// With inter-BBS play the standings take the place of the top-player lists: on the board's
// scores option, and at the session's end with their bulletins.
TEST_F(GameTest, InterBbsPlayShowsTheStandings) {
  UseConfig({{26, "1"}, {6, dir.Path("STAND.TXT")}, {7, dir.Path("STAND.ANS")}});
  game.IsFirstGame = false;
  StartGame(game);
  Script({"s\r", "\r", "q\r"});
  PlayGame(game);
  EXPECT_TRUE(ScriptDone());
  const std::string sent = TakeSent();
  EXPECT_NE(sent.find(" One Moment Please.... "), std::string::npos);
  EXPECT_NE(sent.find(" GRAMBLE Inter-BBS Standings "), std::string::npos);
  EXPECT_EQ(sent.find("TOP         PLAYERS"), std::string::npos);
  EXPECT_EQ(Row(19).substr(10, 21), "Form WORD or Option: ");
  const ExchangeSnapshot merged = ReadExchangeFile(dir.Path());
  ASSERT_EQ(merged.Count(), 1u);
  EXPECT_EQ(UnpackExchangeEntry(merged.Entry(0)).Name, "TEST CALLER" + std::string(14, ' '));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("STAND.TXT")));

  game.GameScore = 216;
  Script({"n\r", "\r"});
  EXPECT_EQ(EndsSession([&] { EndGame(game); }), 0);
  EXPECT_DOUBLE_EQ(UnpackExchangeEntry(ReadExchangeFile(dir.Path()).Entry(0)).Score, 216);
  EXPECT_NE(port.Sent().find(" GRAMBLE Inter-BBS Standings "), std::string::npos);
  EXPECT_NE(FileBytes(dir.Path("STAND.TXT")).find("I n t e r - B B S"), std::string::npos);
  EXPECT_NE(FileBytes(dir.Path("STAND.TXT")).find("TEST CALLER                   216"),
            std::string::npos);
  EXPECT_NE(FileBytes(dir.Path("STAND.ANS")).find("\x1b[1;37;41m GRAMBLE"), std::string::npos);
}

// The first game counts the caller's messages for the board's line; M opens the message
// center only when it is switched on.
TEST_F(GameTest, TheMessageCenterFromTheBoard) {
  UseConfig({{31, "Y"}});
  SaveMessage(dir.Path(), {"ANN", "Test BBS", "06-01-2026"},
              {"TEST CALLER", "Test BBS", "HELLO", "HOW ARE YOU"});
  game.config.InputTimeoutSeconds = 0;
  Script({"n\r"});  // no instructions
  StartGame(game);
  EXPECT_EQ(game.WaitingMessages, 1);
  EXPECT_EQ(Row(16).substr(53, 20), "(M)essage(s) Waiting");

  // Read it, then send one to oneself, which takes the record just read.
  Script({"m\r", "R", "\r", "S", "test caller\r", "again\r", "more text\r", "S", "Q", "q\r"});
  PlayGame(game);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(game.WaitingMessages, 0);
  EXPECT_EQ(Row(16).substr(53, 18), "(M)essage Center  ");
  EXPECT_EQ(game.config.InputTimeoutSeconds, 299);
  const std::string bytes = FileBytes(dir.Path(kMessageFileName));
  ASSERT_EQ(bytes.size(), kMessageRecordSize);
  const MessageRecord message = UnpackMessageRecord(bytes);
  EXPECT_EQ(message.Deleted, 0);
  EXPECT_EQ(message.Subject.substr(0, 6), "AGAIN ");
}

TEST_F(GameTest, ColorOptionIsRememberedInThePlayerRecord) {
  game.IsFirstGame = false;
  StartGame(game);
  ASSERT_TRUE(caller.ColorOn);
  Script({"c\r", "q\r"});
  PlayGame(game);
  EXPECT_FALSE(caller.ColorOn);
  EXPECT_EQ(Record().UseColor, "N");
}

TEST_F(GameTest, EndGameBonusOnlyForFiveFullColumns) {
  struct Case {
    int full_columns;
    double month_score;
  } cases[] = {{5, 100 + 1000}, {4, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full_columns);
    game.IsFirstGame = false;
    StartGame(game);
    game.SessionScore = 0;
    for (int column = 0; column < c.full_columns; ++column) {
      game.Columns[static_cast<std::size_t>(column)].assign(12, "X");
    }
    game.GameScore = 100;
    Script({"\r"});  // another game
    EndGame(game);
    EXPECT_DOUBLE_EQ(Record().Score, c.month_score);
    EXPECT_EQ(Count(TakeSent(), " 1000 Pt. Bonus Applied "), c.full_columns == 5 ? 1 : 0);
    EXPECT_DOUBLE_EQ(game.GameScore, 0);  // cleared for the next game
    std::remove(dir.Path("GRAMBLE.USR").c_str());
  }
}

// A damaged score in the player's own record: the games of the session still count.
TEST_F(GameTest, AStoredScoreThatIsNotANumberStartsTheSessionAtZero) {
  const struct {
    const char* name;
    double stored;
    double saved;
  } cases[] = {
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 216},
      {"infinity", std::numeric_limits<double>::infinity(), 216},
      {"minus infinity", -std::numeric_limits<double>::infinity(), 216},
      {"a score", 500, 716},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecord record = NewPlayerRecord(game.PlayerName, Today());
    record.Score = c.stored;
    WriteRecord(record);
    game.IsFirstGame = false;
    StartGame(game);
    EXPECT_DOUBLE_EQ(game.SessionScore, c.saved - 216);
    game.GameScore = 216;
    Script({"\r"});  // another game
    EndGame(game);
    EXPECT_DOUBLE_EQ(Record().Score, c.saved);
    std::remove(dir.Path("GRAMBLE.USR").c_str());
  }
}

// The same player on two nodes at once: each node starts a game from the same month score and
// finishes it; both games' points are kept, whichever node saves last.
TEST_F(GameTest, GamesOfOnePlayerOnTwoNodesBothCount) {
  PlayerRecord record = NewPlayerRecord(game.PlayerName, Today());
  record.Score = 1000;
  WriteRecord(record);
  int started[2];
  int go[2];
  ASSERT_EQ(pipe(started), 0);
  ASSERT_EQ(pipe(go), 0);
  const double points[] = {100, 250};
  pid_t nodes[2];
  for (int node = 0; node < 2; ++node) {
    nodes[node] = fork();
    ASSERT_GE(nodes[node], 0);
    if (nodes[node] != 0) continue;
    close(started[0]);
    close(go[1]);
    int code = 1;
    try {
      game.IsFirstGame = false;
      StartGame(game);
      // Both nodes have their month score before either saves a game.
      char c;
      if (write(started[1], "!", 1) == 1 && read(go[0], &c, 1) == 0) {
        game.GameScore = points[node];
        Script({"\r"});  // another game
        EndGame(game);
        code = 0;
      }
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  close(started[1]);
  close(go[0]);
  int ready = 0;
  for (char c; ready < 2 && read(started[0], &c, 1) == 1;) ++ready;
  close(go[1]);  // both go on together
  close(started[0]);
  for (const pid_t node : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(node, &status, 0), node);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(ready, 2);
  EXPECT_DOUBLE_EQ(Record().Score, 1000 + 100 + 250);
}

TEST_F(GameTest, DecliningAnotherGameEndsTheSessionWithTheScoreSaved) {
  game.IsFirstGame = false;
  StartGame(game);
  game.GameScore = 216;
  Script({"n\r"});
  EXPECT_EQ(EndsSession([&] { EndGame(game); }), 0);
  EXPECT_DOUBLE_EQ(Record().Score, 216);
  EXPECT_NE(port.Sent().find("Thank you for using "), std::string::npos);
}

TEST_F(GameTest, DailyLimitOfThreeGames) {
  UseConfig({{2, "3"}});
  PlayerRecord record = NewPlayerRecord(game.PlayerName, Today());
  record.GamesToday = 3;
  record.Plays = 3;
  WriteRecord(record);
  game.IsFirstGame = false;
  Script({"\r"});
  EXPECT_EQ(EndsSession([&] { StartGame(game); }), 0);
  EXPECT_NE(port.Sent().find(" ( 3)  for today.  You can play again tomorrow"), std::string::npos);
}

// The 16-bit counters of a record that has counted as far as they go stay there.
TEST_F(GameTest, GameCountersStopAtTheirLargestValue) {
  const struct {
    const char* name;
    const char* last_play;
    std::int16_t games_today;
    std::int16_t games_today_after;
  } cases[] = {
      {"a new day", "06-14-26", 5, 1},
      {"the same day", "06-15-26", 5, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecord record = NewPlayerRecord(game.PlayerName, Today());
    record.LastPlayDate = c.last_play;
    record.Plays = 32767;
    record.GamesToday = c.games_today;
    WriteRecord(record);
    game.IsFirstGame = false;
    StartGame(game);
    EXPECT_EQ(Record().Plays, 32767);
    EXPECT_EQ(Record().GamesToday, c.games_today_after);
    std::remove(dir.Path("GRAMBLE.USR").c_str());
  }
}

TEST_F(GameTest, LastGameOfTheDayShowsNoAnotherGameQuestion) {
  UseConfig({{2, "3"}});
  PlayerRecord record = NewPlayerRecord(game.PlayerName, Today());
  record.GamesToday = 2;
  WriteRecord(record);
  game.IsFirstGame = false;
  StartGame(game);
  EXPECT_EQ(game.GameNumber, 3);
  Script({"\r", "\r"});
  EXPECT_EQ(EndsSession([&] { EndGame(game); }), 0);
  EXPECT_EQ(port.Sent().find("Another Game"), std::string::npos);
  EXPECT_NE(port.Sent().find("Press ENTER to Continue "), std::string::npos);
  EXPECT_NE(port.Sent().find("maximum number  of games"), std::string::npos);
}

class CarryOverTest : public testing::GameTest {
 protected:
  CarryOverTest() : GameTest({2026, 6, 10, 12, 0, 0}) {}
};

TEST_F(CarryOverTest, UnusedGamesOfEarlierDaysCarryOver) {
  UseConfig({{2, "2"}, {3, "3"}});
  PlayerRecord record = NewPlayerRecord(game.PlayerName, {2026, 6, 4});
  record.Plays = 5;
  record.GamesToday = 2;
  WriteRecord(record);
  Script({"n\r"});  // no instructions
  StartGame(game);
  EXPECT_EQ(game.config.MaxGamesPerDay, 8);
  EXPECT_EQ(Row(4).substr(62, 1), "8");
  EXPECT_EQ(Record().Plays, 6);
  EXPECT_EQ(Record().GamesToday, 1);
  EXPECT_EQ(Record().LastPlayDate, "06-10-26");
}

TEST_F(GameTest, AnIdleAnswerEndsTheSessionThroughTheRankings) {
  UseConfig({{1, "1"}});
  PlayerRecord record = NewPlayerRecord(game.PlayerName, Today());
  record.Score = 300;  // the session's earlier games
  WriteRecord(record);
  game.IsFirstGame = false;
  StartGame(game);
  game.GameScore = 50;  // an unfinished game's points are not saved
  // ENTER at the top-player screen, once the answer has timed out.
  std::string heading;
  clock.on_advance = [&](std::int64_t now) {
    if (now != 63000) return;
    heading = CallerRow(1);
    port.Feed("\r");
  };
  EXPECT_EQ(EndsSession([&] { PlayGame(game); }), 0);
  EXPECT_NE(heading.find("TOP         PLAYERS"), std::string::npos);
  EXPECT_DOUBLE_EQ(Record().Score, 300);
  EXPECT_LT(clock.MonotonicMs(), 70 * 1000);
}

TEST_F(GameTest, PlayTimeUsedUpShowsTheExpiredScreen) {
  game.MinutesAllowed = 1;
  game.IsFirstGame = false;
  StartGame(game);
  clock.Advance(60 * 1000);
  EXPECT_EQ(EndsSession([&] { PlayGame(game); }), 0);
  EXPECT_NE(port.Sent().find(" Your  Game  Time  Has  Expired ! "), std::string::npos);
}

TEST_F(GameTest, MinutesLeftOnTheBoard) {
  struct Case {
    int allowed;
    const char* shown;
  } cases[] = {{150, "99"}, {9, " 9"}, {45, "45"}};
  for (const auto& c : cases) {
    game.MinutesAllowed = c.allowed;
    CheckPlayTime(game);
    EXPECT_EQ(Row(4).substr(72, 2), c.shown);
  }
}

TEST_F(GameTest, InstructionsQuestion) {
  struct Case {
    const char* default_answer;
    const char* typed;
    int questions;
  } cases[] = {
      {"N", "", 1},   // ENTER is no
      {"Y", "", 2},   // ENTER asks again
      {"N", "y", 2},  // no instructions file: asked again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.default_answer + std::string(" ") + c.typed);
    UseConfig({{27, c.default_answer}});
    Script({c.typed + std::string("\r"), "n\r"});
    OfferInstructions(game);
    EXPECT_EQ(AnswersTaken(), static_cast<std::size_t>(c.questions));
    EXPECT_NE(CallerRow(22).find(" Want Instructions? <"), std::string::npos);
  }
  std::ofstream(dir.Path("gramble.ins")) << "How to play\r\n";  // found in any letter case
  Script({"y\r", "\r"});
  OfferInstructions(game);
  EXPECT_NE(TakeSent().find("How to play"), std::string::npos);
}

TEST_F(GameTest, BlackoutClosedScreenListsEveryPeriod) {
  UseConfig({{21, "1300/1400"}});
  CheckBlackout(game);  // open at noon

  UseConfig({{21, "1100/1300"}, {22, "2200/2330"}});
  // The caller's screen as the door waits for ENTER.
  std::vector<std::string> rows;
  Cell blank_on_blue{};
  clock.on_advance = [&](std::int64_t) {
    if (!rows.empty()) return;
    for (int row = 1; row <= 23; ++row) rows.push_back(CallerRow(row));
    blank_on_blue = CallerScreen().At(11, 27);
    port.Feed("\r");
  };
  EXPECT_EQ(EndsSession([&] { CheckBlackout(game); }), 0);
  ASSERT_EQ(rows.size(), 23u);
  EXPECT_EQ(rows[7].substr(25, 26), "This Door is Not Available");
  EXPECT_EQ(rows[9].substr(26, 24), "Between  11:00 and 13:00");
  EXPECT_EQ(rows[10].substr(26, 24), "         22:00 and 23:30");
  EXPECT_EQ(blank_on_blue.attr >> 4, 1);
}

// The door did not run for the caller: it ends as failed, with a log line and a note for the
// sysop that name the entry and its line of the configuration.
TEST_F(GameTest, MalformedBlackoutEntryStopsTheDoor) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  struct Case {
    const char* name;
    std::string file_name;
    int first_line;
    std::string place;
  } cases[] = {
      {"a configuration of four kit lines", "node1.cfg", 5, "line 26 of node1.cfg"},
      {"a GTUSER.BBS one of six", "node1.cfg", 7, "line 28 of node1.cfg"},
      {"no file", "", 0, "game line 22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path("VSTBAR.ERR"));
    // The notice as the caller sees it during its pause.
    // The last case's end closed the line.
    std::int16_t status = 0;
    port.OpenPort(1, status, 0, serial::kFlowBoth);
    bool notice_shown = false;
    clock.on_advance = [&](std::int64_t) {
      notice_shown |= CallerRow(12).find(" CONFIG FILE ERROR - BLACKOUT PERIOD Parameter ") !=
                      std::string::npos;
    };
    kit.ending.Begun = false;
    kit.ending.ExitCode = 0;
    UseConfig({{22, "2300/0100"}});
    game.config.FileName = c.file_name;
    game.config.FirstLine = c.first_line;
    EXPECT_EQ(EndsSession([&] { CheckBlackout(game); }), kExitFailed);
    EXPECT_TRUE(notice_shown);
    const std::string what =
        "blackout period \"2300/0100\" on " + c.place + " is not HHMM/HHMM within one day";
    EXPECT_EQ(kit.ending.FailureNote, what);
    std::ifstream in(dir.Path("VSTBAR.ERR"), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(log.rfind("Vestibar: " + what + " ON 06-15-2026 AT 12:00:", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  }
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace gramble

namespace gramble {
namespace {

class MonthEndTest : public testing::GameTest {
 protected:
  MonthEndTest() : GameTest({2026, 6, 30, 23, 58, 0}) {}
};

// A call that crosses midnight into a new month: the second game closes June, and the board
// comes back over the maintenance screen.
TEST_F(MonthEndTest, MonthChangeDuringASecondGame) {
  game.IsFirstGame = false;
  StartGame(game);
  game.GameScore = 216;
  Script({"\r"});
  EndGame(game);
  clock.Advance(3 * 60 * 1000);
  ASSERT_EQ(clock.Now().month, 7);

  StartGame(game);
  EXPECT_NE(port.Sent().find("Performing Monthly Hall of Fame Maintenance"), std::string::npos);
  EXPECT_EQ(Row(3).substr(0, 8), "3-Letter");
  EXPECT_EQ(Row(11).find("Maintenance"), std::string::npos);
  EXPECT_EQ(game.GameNumber, 1);
  EXPECT_EQ(Record().Month, "07");
  EXPECT_DOUBLE_EQ(Record().Score, 0);
  std::ifstream hall(dir.Path("BRMHOF.ASC"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(hall)), {});
  EXPECT_NE(text.find("06/26  TEST CALLER"), std::string::npos);
}

}  // namespace
}  // namespace gramble
