// Sending: a packet for each BBS the role sends to, placed in the mailer's outbound and named in
// its flow file, carrying what the role puts in every packet, this BBS's own messages that go to
// that BBS and the messages routed on to it. A packet a stopped run left is finished first.
#pragma once

#include "league/role.h"
#include "league/run.h"

namespace league {

void Send(Run& run, Role& role);

// A short answer to dest that its packets are not taken, and why: placed for the mailer as any
// packet, numbered 0, outside the sender's numbering; one waiting is replaced.
void SendRefusal(Run& run, const NodeEntry& dest, const std::string& reason);

}  // namespace league
