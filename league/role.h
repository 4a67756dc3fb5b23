// What the hub and a node do differently. The receive (league/receive.h), the send
// (league/send.h) and the status (league/status.h) are the same steps for both; each step asks
// the run's role for its part: the hub's round (league/hub_round.h) or a node's
// (league/node_round.h). The role is chosen once, from the node file.
#pragma once

#include <vector>

#include "league/node_file.h"
#include "league/packet.h"
#include "records/message_file.h"

namespace league {

class Role {
 public:
  virtual ~Role() = default;

  // "the hub" or "a node", and the heading of the BBSes it exchanges with, for the status.
  virtual const char* Part() const = 0;
  virtual const char* PeersHeading() const = 0;

  // Whether packets from this BBS are taken (the hub takes its nodes', a node the hub's).
  virtual bool TakesFrom(const NodeEntry& from) const = 0;
  // A packet taken from the inbound, not taken before, in sender and (start, sequence) order:
  // whole, or only for its messages when it is older than one taken before from its sender.
  virtual void Take(Packet& packet, bool whole) = 0;
  // A packet from a BBS the node file does not list was refused for reason: the hub answers it
  // when the packet gives its address.
  virtual void Refused(const Packet& packet, const std::string& reason) = 0;
  // The hub's refusal of this BBS's packets.
  virtual void TakeRefusal(const Packet& packet) = 0;
  // Once the packets are taken: what the round makes of them in the door's files.
  virtual void Finish() = 0;

  // The BBSes this one sends to, in node-file order.
  virtual std::vector<const NodeEntry*> Destinations() const = 0;
  // What the packet to dest carries but its messages.
  virtual Packet Contents(const NodeEntry& dest) = 0;
  // Whether a packet goes to dest this run: with messages, or contents it has not had.
  virtual bool Needed(const NodeEntry& dest, const Packet& contents, bool messages) const = 0;
  // A packet with those contents was placed for dest.
  virtual void Sent(const NodeEntry& dest, const Packet& packet) = 0;
  // Whether one of this BBS's own messages goes to dest.
  virtual bool Carries(const gramble::MessageRecord& message, const NodeEntry& dest) const = 0;
};

}  // namespace league
