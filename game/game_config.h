// The game's 31 lines of the configuration file, with their checks and defaults, and the
// limits they set for one call.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "doorkit/session.h"

namespace gramble {

inline constexpr int kGameConfigLines = 31;

struct GameConfig {
  // The lines as read, without their line ends.
  std::array<std::string, kGameConfigLines> Lines;
  // The configuration file's name and the number of its line that holds game line 1, for the
  // sysop's messages (empty and 0 for a session without a file).
  std::string FileName;
  int FirstLine = 0;

  std::int32_t InputTimeoutSeconds = 0;  // 0: no time-out
  std::int16_t MaxGamesPerDay = 26;
  std::string MaxGamesText = "26";
  std::int16_t CarryOverDays = 0;
  std::string MonthlyMaintenance = "Y";
  std::int16_t SessionMinutes = 0;
  std::string BulletinPath = "NONE";
  std::string AnsiBulletinPath = "NONE";
  std::string HallOfFameCopyPath = "NONE";
  std::string HallOfFameAnsiCopyPath = "NONE";
  std::string LimitSysop = "N";
  std::array<std::string, 10> LevelLimits;
  std::array<std::string, 5> BlackoutPeriods;
  std::int16_t InterBbsMode = 0;
  std::string InstructionsDefault = "N";
  std::int16_t MaxListEntries = 32766;
  std::string MaxHallOfFameEntries;  // read where it is used
  std::string UseAlias = "N";
  std::string MessageCenter = "N";
};

// The lines a configuration without a game part gets: every setting at its default.
std::array<std::string, kGameConfigLines> DefaultGameConfigLines();

// First half: the 31 lines as text, from the configuration file where the kit's lines ended.
// Lines missing at the end take their defaults, told once in the file's notes.
GameConfig ReadGameConfigLines(ConfigFile& file);
// The configuration of a LOCAL session: the file named on the command line after its kit
// lines (4, or 6 when the drop-file line ends in GTUSER.BBS), or every default without one.
// file becomes the file read, for its notes.
GameConfig ReadLocalGameConfig(const std::string& config_file, ConfigFile& file);
GameConfig ReadLocalGameConfig(const std::string& config_file);
// Second half: the numbers and switches, after the blackout check. A number that does not fit
// 16 bits is error 6.
void DecodeGameConfig(GameConfig& config);

// The caller's character set for the session's start: the command line's choice, else the
// configuration's line after the game's 31 ("CP437", "UTF8" or "DETECT"), else detect. file
// stands where the kit's lines ended; a line that is missing or says anything else means
// detect, so a configuration of 31 game lines keeps working.
CallerCharset ChooseCallerCharset(const CommandLine& command_line, const ConfigFile& file);

// The name the caller plays under: the DOOR.SYS or DOOR32.SYS alias when so configured and at
// least three characters long, else the full name; only its printable characters (ShownName),
// upper case, 30 characters.
std::string ChoosePlayerName(const GameConfig& config, const CallerInfo& caller);

// Per-call limits: the level limits, the sysop rule, the cap by the caller's BBS time.
struct CallLimits {
  int MinutesAllowed = 0;
  int StartMinute = 0;
};
CallLimits ApplyLevelLimits(GameConfig& config, const CallerInfo& caller, int current_minute);

}  // namespace gramble
