// Taking the packets the mailer left in the inbound: each read and checked (one that fails, is
// addressed elsewhere or comes from a BBS this one does not exchange with goes to bad/ with a
// log line), a repeat dropped, the rest handed to the role in sender and sequence order; then
// the role's round, the state saved, and the packets taken removed.
#pragma once

#include <string>
#include <vector>

#include "league/role.h"
#include "league/run.h"

namespace league {

// A file in the inbound the league does not take, and why.
struct InboundFile {
  std::string path;
  std::string why;
};

// What lies in the inbound for the league.
struct Inbound {
  std::vector<std::string> packets;  // by a packet's name, to read (sorted)
  // By a packet's name but no file to read (a folder, a FIFO, a device, a link the link rule
  // does not follow): moved to bad/ by the next receive.
  std::vector<InboundFile> refused;
  // A packet's own name with an end that no mailer gives: left where it is.
  std::vector<InboundFile> unknown;
};
Inbound ScanInbound(const std::string& inbound);

void Receive(Run& run, Role& role);

}  // namespace league
