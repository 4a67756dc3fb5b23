// The one place where a session's way out becomes the process's exit status. Every failure
// that escapes the door's code ends logged through FatalError; the end of a session passes
// through untouched.
#include <new>
#include <system_error>

#include "doorkit/doorkit.h"
#include "dropfiles/door_error.h"

namespace gramble {

int RunSession(Kit& kit, const std::function<void()>& body) {
  try {
    try {
      body();
    } catch (const DoorFailure& failure) {
      FatalError(kit, failure.Place(), failure.Number());
    } catch (const std::system_error& failure) {
      FatalError(kit, 0, ErrorNumberFromErrno(failure.code().value()));
    } catch (const std::bad_alloc&) {
      FatalError(kit, 0, kErrOutOfMemory);
    } catch (const std::exception&) {
      // Anything else is the door's own fault; it still ends logged, with the screens restored.
      FatalError(kit, 0, kErrIllegalFunctionCall);
    }
  } catch (const SessionEnd& end) {
    return end.ExitCode();
  }
  // The game ends every call through CloseSession; a body that returns ran out of road.
  return 0;
}

}  // namespace gramble
