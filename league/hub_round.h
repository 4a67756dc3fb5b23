// The hub's round: its nodes' packets taken into the league table (every BBS's entries, by
// month), their messages delivered here or kept to be routed on; the hub's own players taken
// from its door; every month closed whose last day ended more than a day ago, its winner noted;
// the open month published into the hub's door (the exchange file and the top ten); and the
// answers' contents: the league's month, its prior winner, its table and top ten.
#pragma once

#include <vector>

#include "league/role.h"
#include "league/run.h"

namespace league {

class HubRound final : public Role {
 public:
  // Loads the league table; a damaged one ends the run.
  explicit HubRound(Run& run);

  const char* Part() const override { return "the hub"; }
  const char* PeersHeading() const override { return "Nodes:"; }
  bool TakesFrom(const NodeEntry& from) const override;
  void Take(Packet& packet) override;
  void Finish() override;
  std::vector<const NodeEntry*> Destinations() const override;
  Packet Contents() override;
  bool Carries(const gramble::MessageRecord& message, const NodeEntry& dest) const override;

 private:
  void PutEntries(const std::string& bbs_key, MonthNumber month,
                  const std::vector<gramble::ExchangeEntry>& entries, bool replace);
  void RouteMessage(const PacketMessage& m);
  void RouteKeptBack();
  void TakeOwnEntries();
  void CloseMonths();
  std::vector<gramble::ExchangeEntry> OpenTable() const;
  void Publish();

  Run& run_;
  std::vector<TableEntry> table_;
  std::vector<PacketMessage> for_us_;
};

}  // namespace league
