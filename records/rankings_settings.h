// What the rankings, bulletins, hall of fame and month change take from the game's
// configuration and the session. The game fills it; nothing here reads the configuration.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace gramble {

struct RankingSettings {
  // The door's working directory: GRAMBLE.USR, GRAMBLE.LCK, BRMHOF.ASC and BRMHOF.ANS.
  std::filesystem::path Dir = ".";
  // Paths as configured, opened as given; "NONE" (see IsNonePath) writes nothing. Bulletins
  // and copies are always written under a whole-file lock, as the player file's records are
  // always locked: the lock costs nothing here and keeps two nodes' writes apart.
  std::string BulletinPath = "NONE";
  std::string AnsiBulletinPath = "NONE";
  std::string HallOfFameCopyPath = "NONE";
  std::string HallOfFameAnsiCopyPath = "NONE";
  // Entries on the top-player screen; the game gives 32766 for a configured 0.
  int MaxListEntries = 32766;
  // The configuration line as read; its leading number counts, 0 (or less) keeps every month.
  std::string MaxHallOfFameEntries = "0";
  // The BBS's name from the kit's configuration, for the hall-of-fame headers.
  std::string BbsName;
};

// "NONE" in any letter case, trailing blanks aside: no file at that setting.
inline bool IsNonePath(std::string_view path) {
  const std::size_t end = path.find_last_not_of(' ');
  path = end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1);
  if (path.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = path[i] >= 'a' && path[i] <= 'z' ? static_cast<char>(path[i] - 32) : path[i];
    if (c != "NONE"[i]) return false;
  }
  return true;
}

}  // namespace gramble
