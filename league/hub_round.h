// The hub's round: its nodes' packets taken into the league table (every BBS's entries, by
// month), their messages delivered here or kept to be routed on; the hub's own players taken
// from its door; every month closed whose last day ended more than a day ago, its winner noted;
// the open month published into the hub's door (the exchange file and the top ten); and the
// answers' contents: the league's month, its prior winner and, of its table and top ten, what
// changed since the answer the node last said it applied (the whole table when it has applied
// none of this hub's state, started again, is in another month or asks for it).
//
// Each round that changes the table raises its revision; an entry carries the revision that
// last changed it, and an entry gone stays as a removal until every node that counts on changes
// has applied it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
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
  void Take(Packet& packet, bool whole) override;
  void Finish() override;
  void Refused(const Packet& packet, const std::string& reason) override;
  void TakeRefusal(const Packet&) override {}
  std::vector<const NodeEntry*> Destinations() const override;
  Packet Contents(const NodeEntry& dest) override;
  bool Needed(const NodeEntry&, const Packet&, bool) const override { return true; }
  void Sent(const NodeEntry&, const Packet&) override {}
  bool Carries(const gramble::MessageRecord& message, const NodeEntry& dest) const override;

 private:
  void PutEntries(const std::string& bbs_key, MonthNumber month,
                  const std::vector<gramble::ExchangeEntry>& entries, bool replace);
  std::vector<std::size_t>& Places(const std::string& bbs_key, MonthNumber month);
  void RouteMessage(const PacketMessage& m);
  void RouteKeptBack();
  void TakeOwnEntries();
  void CloseMonths();
  std::vector<gramble::ExchangeEntry> OpenTable() const;
  void Publish();
  void SaveTableChanges();
  void DropToldRemovals();
  const std::string& TopTen();

  Run& run_;
  std::vector<TableEntry> table_;
  LoadedTable loaded_;  // what the table's file held, its entries moved into table_
  // The places of each month's and BBS's entries in it, made when first needed.
  std::optional<std::map<std::pair<MonthNumber, std::string>, std::vector<std::size_t>>> places_;
  // The places of the entries this round changed (1), as far as it has changed any.
  std::vector<char> dirty_;
  std::vector<PacketMessage> for_us_;
  std::uint32_t pending_ = 0;  // the revision this round's changes get
  bool changed_ = false;
  std::optional<std::string> top_ten_;
  // The changes after one base revision as an answer to one node carried them, kept for the
  // others.
  struct Changes {
    std::uint32_t base = 0;
    std::shared_ptr<const PackedRecords> entries;
    std::vector<RemovedEntry> removed;
  };
  std::optional<Changes> changes_answer_;
  // The open month's whole table, packed, as the first whole answer of the round carried it.
  std::shared_ptr<const PackedRecords> whole_answer_;
};

}  // namespace league
