#include <gtest/gtest.h>

#include <fstream>

#include "base/door_error.h"
#include "game/game_config.h"
#include "tests/support/door_failure.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

// The default lines with some of them replaced, decoded.
GameConfig Decoded(std::initializer_list<std::pair<int, std::string>> changes) {
  auto lines = DefaultGameConfigLines();
  for (const auto& [line, text] : changes) lines[static_cast<std::size_t>(line - 1)] = text;
  ConfigFile file{std::vector<std::string>(lines.begin(), lines.end())};
  GameConfig config = ReadGameConfigLines(file);
  DecodeGameConfig(config);
  return config;
}

TEST(GameConfig, LinesWithTheirChecksAndDefaults) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<int, std::string>> lines;
    int games;
    std::string games_text;
    int carry;
    std::string maintenance;
    int timeout;
    int list_entries;
  } cases[] = {
      {"defaults", {}, 26, "26", 0, "Y", 0, 32766},
      {"no games", {{2, "0"}}, 26, "26", 0, "Y", 0, 32766},
      {"too many games", {{2, "27"}}, 26, "26", 0, "Y", 0, 32766},
      {"games as a word", {{2, "five"}}, 26, "26", 0, "Y", 0, 32766},
      {"games shown as read", {{2, " 5"}}, 5, " 5", 0, "Y", 0, 32766},
      {"carry-over of 28", {{3, "28"}}, 26, "26", 0, "Y", 0, 32766},
      {"carry-over kept", {{3, "3"}}, 26, "26", 3, "Y", 0, 32766},
      {"carry-over off without maintenance", {{3, "3"}, {4, "n"}}, 26, "26", 0, "N", 0, 32766},
      {"maintenance empty", {{4, ""}}, 26, "26", 0, "Y", 0, 32766},
      {"maintenance another letter", {{4, "Q"}}, 26, "26", 0, "Y", 0, 32766},
      {"time-out of a minute and a half", {{1, "1.5"}}, 26, "26", 0, "Y", 90, 32766},
      {"negative time-out is none", {{1, "-2"}}, 26, "26", 0, "Y", 0, 32766},
      {"list entries", {{28, "5"}}, 26, "26", 0, "Y", 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GameConfig config = Decoded(c.lines);
    EXPECT_EQ(config.MaxGamesPerDay, c.games);
    EXPECT_EQ(config.MaxGamesText, c.games_text);
    EXPECT_EQ(config.CarryOverDays, c.carry);
    EXPECT_EQ(config.MonthlyMaintenance, c.maintenance);
    EXPECT_EQ(config.InputTimeoutSeconds, c.timeout);
    EXPECT_EQ(config.MaxListEntries, c.list_entries);
  }
  EXPECT_EQ(Decoded({{27, "y"}, {30, "y"}, {31, "y"}}).InstructionsDefault, "Y");
  EXPECT_EQ(Decoded({{30, "yes"}}).UseAlias, "N");
}

TEST(GameConfig, MissingLinesTakeTheirDefaultsAndAreToldOnce) {
  // The kit's four lines, then three of the game's.
  ConfigFile short_file{{"DOOR.SYS", "BBS", "Ann", "Smith", "0", "3", "0"}, 4};
  short_file.Name = "node1.cfg";
  GameConfig config = ReadGameConfigLines(short_file);
  DecodeGameConfig(config);
  EXPECT_EQ(config.MaxGamesPerDay, 3);
  EXPECT_EQ(config.MonthlyMaintenance, "Y");
  EXPECT_EQ(config.BlackoutPeriods[4], "XXXX/YYYY");
  EXPECT_EQ(config.FirstLine, 5);
  EXPECT_EQ(short_file.Notes,
            std::vector<std::string>{"node1.cfg has 7 lines; the game's settings start at line 5, "
                                     "so lines 8 to 35 take their defaults"});

  // Told once: the kit's lines said it already.
  ConfigFile told{{"DOOR.SYS"}};
  told.Name = "node1.cfg";
  told.Next = 1;
  told.Notes.push_back("the kit's note");
  told.DefaultsNoted = true;
  ReadGameConfigLines(told);
  EXPECT_EQ(told.Notes.size(), 1u);
}

TEST(GameConfig, BadFilesAreRunTimeErrors) {
  EXPECT_TRUE(testing::EndsWithDoorError(
      [] {
        Decoded({{5, "40000"}});
      },
      kErrOverflow))
      << "a number past 16 bits";
}

TEST(GameConfig, PlayerName) {
  struct Case {
    const char* name;
    std::string use_alias;
    std::int16_t drop_file;
    std::string alias;
    std::string expected;
    std::string full_name = "Ann Smith";
  } cases[] = {
      {"alias from DOOR.SYS", "y", kDoorSys, "Ace", "ACE"},
      {"alias from DOOR32.SYS", "Y", kDoor32Sys, "Ace", "ACE"},
      {"alias too short", "Y", kDoorSys, "Ab", "ANN SMITH"},
      {"alias of another format", "Y", kCallinfoBbs, "Ace", "ANN SMITH"},
      {"alias not wanted", "N", kDoorSys, "Ace", "ANN SMITH"},
      // What is stored goes to the player file and to every BBS of the league: no byte of it
      // may drive a caller's terminal.
      {"control bytes in the name", "N", kDoorSys, "", "ANN[2J SMITH",
       "\x1b"
       "Ann\x1b[2J\a Smith\r"},
      {"control bytes in the alias", "Y", kDoor32Sys, "\aAce\x1b", "ACE"},
      {"an alias short without its control bytes", "Y", kDoorSys, "A\x1b\x07b", "ANN SMITH"},
      {"code page letters stay", "N", kDoorSys, "", "J\x81RGEN", "J\x81rgen\x7f\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameConfig config = Decoded({{30, c.use_alias}});
    CallerInfo caller;
    caller.FullName = c.full_name;
    caller.Alias = c.alias;
    caller.DropFileType = c.drop_file;
    const std::string name = ChoosePlayerName(config, caller);
    EXPECT_EQ(name, c.expected + std::string(30 - c.expected.size(), ' '));
  }
  CallerInfo long_name;
  long_name.FullName = std::string(35, 'x');
  EXPECT_EQ(ChoosePlayerName(Decoded({}), long_name), std::string(30, 'X'));
}

TEST(GameConfig, LevelLimits) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<int, std::string>> lines;
    int level, time_left, sysop;
    int games, minutes;
    std::string games_text;
  } cases[] = {
      {"matching entry", {{11, "010=05/30"}}, 10, 60, 0, 5, 30, "5"},
      {"capped by the BBS time", {{11, "010=05/30"}}, 10, 20, 0, 5, 20, "5"},
      {"no games: ignored", {{11, "010=00/30"}}, 10, 60, 0, 26, 60, "26"},
      {"eight characters: neutralised", {{11, "10=5/30"}}, 10, 60, 0, 26, 60, "26"},
      {"minutes 00: the BBS time", {{11, "010=04/00"}}, 10, 45, 0, 4, 45, "4"},
      {"first match only", {{11, "010=04/10"}, {12, "010=06/20"}}, 10, 60, 0, 4, 10, "4"},
      {"inter-BBS changes only the minutes",
       {{11, "010=05/30"}, {26, "1"}},
       10,
       60,
       0,
       26,
       30,
       "26"},
      {"session minutes", {{5, "15"}}, 10, 60, 0, 26, 15, "26"},
      {"level 0 gets the BBS time", {{5, "15"}, {11, "000=05/30"}}, 0, 60, 0, 26, 60, "26"},
      {"sysop unlimited", {{11, "010=05/30"}}, 10, 60, 1, 26, 60, "26"},
      {"sysop limited with y", {{11, "010=05/30"}, {10, "y"}}, 10, 60, 1, 5, 30, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameConfig config = Decoded(c.lines);
    CallerInfo caller;
    caller.SecurityLevel = c.level;
    caller.TimeLeft = static_cast<std::int16_t>(c.time_left);
    caller.IsSysop = c.sysop != 0;
    const CallLimits limits = ApplyLevelLimits(config, caller, 700);
    EXPECT_EQ(config.MaxGamesPerDay, c.games);
    EXPECT_EQ(config.MaxGamesText, c.games_text);
    EXPECT_EQ(limits.MinutesAllowed, c.minutes);
    EXPECT_EQ(limits.StartMinute, 700);
  }
}

}  // namespace
}  // namespace gramble

namespace gramble {
namespace {

// A LOCAL session skips the kit's lines of the named file: six of them for a GTUSER.BBS drop
// file, four otherwise; with no file named every line is at its default.
TEST(GameConfig, LocalSessionReadsTheGameLinesAfterTheKitLines) {
  struct Case {
    const char* drop_file;
    int kit_lines;
  } cases[] = {{"/bbs/DOOR.SYS", 4}, {"/bbs/gtuser.bbs  ", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drop_file);
    testing::TempDir dir;
    std::ofstream file(dir.Path("G.CFG"), std::ios::binary);
    file << c.drop_file << "\r\n";
    for (int i = 1; i < c.kit_lines; ++i) file << "kit line\r\n";
    auto lines = DefaultGameConfigLines();
    lines[1] = "7";
    for (const auto& line : lines) file << line << "\r\n";
    file.close();
    GameConfig config = ReadLocalGameConfig(dir.Path("G.CFG"));
    DecodeGameConfig(config);
    EXPECT_EQ(config.MaxGamesPerDay, 7);
  }
  GameConfig defaults = ReadLocalGameConfig("");
  DecodeGameConfig(defaults);
  EXPECT_EQ(defaults.MaxGamesPerDay, 26);
  EXPECT_EQ(defaults.BlackoutPeriods[0], "XXXX/YYYY");
}

}  // namespace
TEST(GameConfig, CallerCharsetFromTheLineAfterTheGamesOrTheCommandLine) {
  const std::optional<CallerCharset> kNotGiven;
  struct Case {
    const char* name;
    std::optional<std::string> line_32;  // nullopt: a configuration of 31 game lines
    std::optional<CallerCharset> command_line;
    CallerCharset chosen;
  } cases[] = {
      {"no such line", std::nullopt, kNotGiven, CallerCharset::kDetect},
      {"UTF-8", " utf8 ", kNotGiven, CallerCharset::kUtf8},
      {"code page 437", "Cp437", kNotGiven, CallerCharset::kCp437},
      {"detect", "DETECT", kNotGiven, CallerCharset::kDetect},
      {"an unknown word", "ASCII", kNotGiven, CallerCharset::kDetect},
      {"a blank line", "", kNotGiven, CallerCharset::kDetect},
      {"the command line wins", "UTF8", CallerCharset::kCp437, CallerCharset::kCp437},
      {"the command line's detect", "CP437", CallerCharset::kDetect, CallerCharset::kDetect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The kit's four lines come first; the game's start where they end.
    ConfigFile file{{"DOOR.SYS", "BBS", "Ann", "Smith"}, 4};
    const auto game_lines = DefaultGameConfigLines();
    file.Lines.insert(file.Lines.end(), game_lines.begin(), game_lines.end());
    if (c.line_32) file.Lines.push_back(*c.line_32);
    CommandLine command_line;
    command_line.Charset = c.command_line;
    EXPECT_EQ(ChooseCallerCharset(command_line, file), c.chosen);
  }
}

}  // namespace gramble
