// Terminal settings to put back on every way out. RAII guards restore them on a normal end or
// an exception; this list also restores them when a fatal signal (a crash, an abort) kills the
// process, so neither the line nor the sysop's terminal is left in raw mode.
#pragma once

struct termios;

namespace gramble::serial {

// Remembers fd's settings to restore on a fatal signal; one slot per descriptor.
void RememberTtySettings(int fd, const termios& original);
// Forgets fd (its owner restored it itself).
void ForgetTtySettings(int fd);

}  // namespace gramble::serial
