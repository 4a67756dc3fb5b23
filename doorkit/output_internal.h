// Helpers the kit's own files share; not for the game.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/doorkit.h"

namespace gramble {

// The local screen shows the session (the sysop's F9 turns it off).
bool LocalShown(const Kit& kit);
// Sends to the caller when there is one, as UTF-8 to a UTF-8 caller; a carrier loss the send
// finds waits on the port.
void SendToCaller(Kit& kit, std::string_view bytes);
// Whether there is a caller whose terminal takes ANSI, and so a caller screen to keep.
bool AnsiCaller(const Kit& kit);
// Sends to an ANSI caller what encode appends for the caller's screen; nothing otherwise.
template <typename Encode>
void SendToAnsiCaller(Kit& kit, Encode encode) {
  if (!AnsiCaller(kit)) return;
  std::string out;
  encode(kit.caller_screen, out);
  SendToCaller(kit, out);
}
// Before the door waits for the caller: the caller's cursor where the caller expects it.
void SettleCallerCursor(Kit& kit);
// Bytes the door did not compose (a file's), sent as they are: what the caller's screen holds
// afterwards is not known.
void SendAsIsToCaller(Kit& kit, std::string_view bytes);
// Writes bytes at (row, column) on the local screen when it shows the session.
void WriteToLocal(Kit& kit, int row, int column, std::string_view bytes);

// A number as the door's texts write it: a leading blank, or the minus sign.
std::string NumberText(long long n);

}  // namespace gramble
