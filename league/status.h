// The status report: this BBS's part in the league, each BBS it exchanges with (its address,
// the packets waiting for it, when it was last heard from), the packets waiting in the inbound,
// the size of the door's league table and the messages waiting to be routed on.
#pragma once

#include <ostream>

#include "league/role.h"
#include "league/run.h"

namespace league {

void Status(const Run& run, const Role& role, std::ostream& out);

}  // namespace league
