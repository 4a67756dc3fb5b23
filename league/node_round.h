// A node's round: the hub's answers taken (its messages for this BBS delivered, and each answer
// newer than the last applied brought into the door in turn: a whole table replaces the other
// BBSes' entries, changes are applied onto them when they count from what this node has), the
// last one's month, prior winner and top ten published; and the node's packet: its own players
// of the writing month and the one before, with the answer it last applied, sent only when one
// of them, or its messages, changed.
#pragma once

#include <optional>
#include <vector>

#include "league/role.h"
#include "league/run.h"

namespace league {

class NodeRound final : public Role {
 public:
  explicit NodeRound(Run& run) : run_(run) {}

  const char* Part() const override { return "a node"; }
  const char* PeersHeading() const override { return "Hub:"; }
  bool TakesFrom(const NodeEntry& from) const override { return &from == &run_.league.Hub(); }
  void Take(Packet& packet, bool whole) override;
  void Finish() override;
  void Refused(const Packet&, const std::string&) override {}
  void TakeRefusal(const Packet& packet) override;
  std::vector<const NodeEntry*> Destinations() const override { return {&run_.league.Hub()}; }
  Packet Contents(const NodeEntry& dest) override;
  bool Needed(const NodeEntry& dest, const Packet& contents, bool messages) const override;
  void Sent(const NodeEntry& dest, const Packet& packet) override;
  // Every message for another BBS goes to the hub.
  bool Carries(const gramble::MessageRecord&, const NodeEntry&) const override { return true; }

  // What a node's packet says of its entries and month, to tell whether they changed.
  static std::uint32_t EntriesChecksum(const Packet& p);

 private:
  void Publish();
  void TakeNodeFile(const std::string& bytes);

  Run& run_;
  std::vector<PacketMessage> for_us_;
  std::vector<Packet> answers_;  // the answers newer than the last applied, in order
};

}  // namespace league
