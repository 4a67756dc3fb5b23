// Taking the packets the mailer left in the inbound: each read and checked (one that fails, is
// addressed elsewhere or comes from a BBS this one does not exchange with goes to bad/ with a
// log line), a repeat dropped, the rest handed to the role in sender and sequence order; then
// the role's round, the state saved, and the packets taken removed.
#pragma once

#include "league/role.h"
#include "league/run.h"

namespace league {

void Receive(Run& run, Role& role);

}  // namespace league
