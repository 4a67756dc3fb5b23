// Session helpers the kit's own files share; not for the game.
#pragma once

#include "doorkit/session.h"

namespace gramble {

// The session's start once the caller record is filled: the kit clock, the derived caller
// fields, the status lines and the caller's port.
void BeginSession(Kit& kit, const CommandLine& command_line);
// Opens the caller's port as at session start (also after the idle-window reset), with the
// notice when the BBS's driver does not answer.
void OpenCallerPort(Kit& kit);
// Forgets a hang-up signal (tests raise one on purpose).
void ResetHangupSignal();
// The local screen alone cleared, with a beep.
void ClearLocal(Kit& kit);
// Text at (row, column) of the local screen alone, in a PC attribute.
void LocalNotice(Kit& kit, int row, int column, std::string_view text, std::uint8_t attribute);
// The error screens' start: the local screen cleared with a beep and "ERROR!" in large
// blinking letters on rows 8 to 15; the message follows at row 20, column 20.
void ShowErrorScreen(Kit& kit);
// Appends the line "Vestibar: ERROR # n <between> place ON date AT time" to VSTBAR.ERR, the
// numbers written as the door's texts write them.
void AppendErrorLog(Kit& kit, int error_number, std::string_view between, int place);
// A caller on standard input and output, whose screen shows none of the sysop's notices, is
// told in one plain line that the door has failed (nothing for any other caller).
void TellCallerTheDoorFailed(Kit& kit);

}  // namespace gramble
