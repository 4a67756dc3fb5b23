// Helpers the kit's own files share; not for the game.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/kit.h"

namespace gramble {

// The caller's screen as the door draws it, its scrolling rows as the caller's terminal has
// them: the whole screen for an ANSI terminal, the door's rows for a plain one.
VirtualScreen& CallerModel(Kit& kit);
// Sends now, after what waits for the caller, bytes of the door's own (a query); the writer
// follows what they do to the caller's screen.
void SendToCaller(Kit& kit, std::string_view bytes);
// Whether there is a caller whose terminal takes ANSI.
bool AnsiCaller(const Kit& kit);
// What the door drew since the last frame goes to the caller now, in one write, the cursor where
// the door left it (the sysop's mirror waits for Present). A send that finds the carrier gone
// leaves it raised on the port for the next wait or read.
void SendCallerFrame(Kit& kit);
// Bytes the door did not compose (a file's own sequences), sent as they are to an ANSI caller
// and read onto the caller's screen.
void SendAsIsToCaller(Kit& kit, std::string_view bytes);
// The line editor's rub-out on the caller's screen: a blank at (row, column), the cursor on it.
void RubOutForCaller(Kit& kit, int row, int column);
// Writes bytes at (row, column) on the local screen when it shows the session.
void WriteToLocal(Kit& kit, int row, int column, std::string_view bytes);

// A number as the door's texts write it: a leading blank, or the minus sign.
std::string NumberText(long long n);

}  // namespace gramble
