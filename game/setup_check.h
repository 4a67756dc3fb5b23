// gramble --check: the configuration and the drop file read as a session reads them, every
// setting shown with the line it came from and every problem found, and nothing written.
#pragma once

#include <ostream>

#include "doorkit/session.h"

namespace gramble {

// Prints the check on out; 0 when a session would start, else kCheckFailed.
inline constexpr int kCheckFailed = 1;
int RunSetupCheck(const CommandLine& command_line, std::ostream& out);

}  // namespace gramble
