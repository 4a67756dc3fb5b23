// The sysop's keys of the local keyboard; for the kit's own files.
#pragma once

#include "doorkit/doorkit.h"

namespace gramble {

// Acts on an extended key of the local keyboard (its PC scan code), when the local keyboard is
// the sysop's own.
void HandleSysopKey(Kit& kit, int scan);

// The local screen emptied in light grey on black, all 25 rows, the cursor hidden at 1,1.
void BlankLocalScreen(Kit& kit);

}  // namespace gramble
