// The status report, which says what a sysop has to do: this BBS's part in the league and when
// it last ran; each BBS it exchanges with (its address, the packets waiting for it, when it was
// last heard from, with a warning for one not heard from for more than two days, and where a
// hand-carried BBS's packets are, which way); the packets waiting in the inbound; packets refused
// into bad/ with the newest one's reason; at a node the hub refuses, the hub's reason; files of the
// league's in the inbound it cannot take; the size of the door's league table and the messages
// waiting to be routed on.
#pragma once

#include <ostream>

#include "league/role.h"
#include "league/run.h"

namespace league {

void Status(const Run& run, const Role& role, std::ostream& out);

}  // namespace league
