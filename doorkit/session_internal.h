// Session helpers the kit's own files share; not for the game.
#pragma once

#include "doorkit/doorkit.h"

namespace gramble {

// The session's start once the caller record is filled: the kit clock, the derived caller
// fields, the status lines and the caller's port.
void BeginSession(Kit& kit, const CommandLine& command_line);
// Opens the caller's port as at session start (also after the idle-window reset), with the
// notice when the BBS's driver does not answer.
void OpenCallerPort(Kit& kit);
// Forgets a hang-up signal (tests raise one on purpose).
void ResetHangupSignal();
// Appends the line "Vestibar: ERROR # n <between> place ON date AT time" to VSTBAR.ERR, the
// numbers written as the door's texts write them.
void AppendErrorLog(Kit& kit, int error_number, std::string_view between, int place);

}  // namespace gramble
