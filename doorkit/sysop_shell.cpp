// The sysop's shell (F5): the caller is told to wait, the sysop's command interpreter runs on
// the local terminal in its normal mode, and the caller's screen comes back after.
#include <cstdlib>
#include <string>

#include "base/door_error.h"
#include "doorkit/console/local_console.h"
#include "doorkit/output.h"
#include "doorkit/sysop_keys.h"

namespace gramble {
namespace {

// The sysop's own shell, or the system's.
std::string ShellProgram() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
}

}  // namespace

void SysopShell(Kit& kit) {
  const DoorPlace place(kit);
  NewLine(kit, 1);
  DisplayText(kit, "Sysop has exited to DOS ...", {.fg = 12, .newline = true});
  NewLine(kit, 1);
  // The caller reads the notice while the shell runs, not after.
  Present(kit);

  const std::string shell = ShellProgram();
  if (const int error = kit.console.RunProgram(shell); error != 0) {
    ThrowErrno(error, kPlaceSysopShell, "start the sysop's shell " + shell);
  }

  kit.clock.LastActivity = KitSecondsOfDay(kit);
  ClearScreen(kit, 0);
  NewLine(kit, 2);
  DisplayText(kit, "I'm back. Thanks for waiting!", {.fg = 11, .newline = true, .center = true});
  place.Return(kit);
}

}  // namespace gramble
