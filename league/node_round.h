// A node's round: the hub's answers taken (its messages for this BBS delivered, the last
// answer's table, month, prior winner and top ten published into the door), and the node's
// packet contents: its own players of the writing month and the one before.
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
  void Take(Packet& packet) override;
  void Finish() override;
  std::vector<const NodeEntry*> Destinations() const override { return {&run_.league.Hub()}; }
  Packet Contents() override;
  // Every message for another BBS goes to the hub.
  bool Carries(const gramble::MessageRecord&, const NodeEntry&) const override { return true; }

 private:
  void Publish(const Packet& p);

  Run& run_;
  std::vector<PacketMessage> for_us_;
  std::optional<Packet> from_hub_;  // the last answer taken
};

}  // namespace league
