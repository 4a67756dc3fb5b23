// The process's own terminal as the sysop's console.
#pragma once

#include <memory>

#include "base/clock.h"
#include "doorkit/console/terminal.h"

namespace gramble {

// The process's own terminal (standard input and output) in raw mode, with its settings
// restored when the object goes and on a fatal signal. nullptr when standard output is not a
// terminal. A terminal that stops reading is waited for on the clock.
std::unique_ptr<Terminal> OpenSysopTerminal(Clock& clock);
// Whether the locale's character set, as the C library would pick it, is UTF-8.
bool LocaleIsUtf8();

}  // namespace gramble
