// The sysop's keys of the local keyboard and the shell and chat they start; for the kit's own
// files.
#pragma once

#include <string>

#include "doorkit/console/key.h"
#include "doorkit/sysop_screen.h"

namespace gramble {

// Where a failing start of the sysop's shell is logged.
inline constexpr int kPlaceSysopShell = 3401;

// Acts on an extended key of the local keyboard, when the local keyboard is the sysop's own.
void HandleSysopKey(Kit& kit, const Key& key);

// F5: the sysop's command interpreter on the local terminal while the caller waits.
void SysopShell(Kit& kit);
// F10: the sysop and the caller type to each other until the sysop's ESC.
void SysopChat(Kit& kit);

// The sysop's terminal (and a watcher's) shows the screen or, with the local display off, a
// blank one, as the caller record's LocalDisplay says.
void ShowLocalDisplayAsSet(Kit& kit);

// What the shell and the chat take from the door and give back when they end: the screen, the
// kit's position and the answer being typed.
class DoorPlace {
 public:
  explicit DoorPlace(Kit& kit);
  // After the caller's ENTER: the saved screen, position and answer back.
  void Return(Kit& kit) const;

 private:
  SavedScreen screen_;
  int row_;
  int column_;
  std::string input_;
  bool skip_next_new_line_;
};

}  // namespace gramble
