#include "league/node_round.h"

#include "league/league_outside.h"
#include "league/publish.h"
#include "league/top_ten.h"
#include "records/standings.h"

namespace league {

void NodeRound::Take(Packet& packet) {
  const std::string self = run_.SelfKey();
  for (PacketMessage& m : packet.messages) {
    if (BbsKey(m.record.ToBbs) == self) for_us_.push_back(std::move(m));
  }
  from_hub_ = std::move(packet);
}

void NodeRound::Finish() {
  if (!for_us_.empty()) {
    std::vector<std::pair<gramble::MessageOrigin, gramble::MessageRecord>> records;
    records.reserve(for_us_.size());
    for (const PacketMessage& m : for_us_) records.push_back({{m.origin, m.serial}, m.record});
    gramble::DeliverMessages(run_.config.door_dir, records, run_.sync, run_.Steps());
  }
  run_.Step("receive:delivered");
  if (from_hub_) Publish(*from_hub_);
  run_.Step("receive:published");
  // What this answer brought, shown outside the door.
  if (from_hub_) PublishOutside(run_);
}

void NodeRound::Publish(const Packet& p) {
  run_.state.open_month = p.league_month;
  const Winner prior{p.prior_winner_name == std::string(25, ' ') ? 0 : p.league_month,
                     p.prior_winner_name, p.prior_winner_bbs, p.prior_winner_score};
  const std::string self = run_.SelfKey();
  std::vector<gramble::ExchangeEntry> others;
  others.reserve(p.entries.size());
  for (const gramble::ExchangeEntry& raw : p.entries) {
    gramble::ExchangeEntry clean = gramble::CleanedEntry(raw);
    if (BbsKey(clean.PlayerBbs) != self) others.push_back(run_.Located(std::move(clean)));
  }
  PublishExchange(run_, p.league_month, prior, others);
  if (p.has_top_ten) WriteTopTen(run_, ShownTopTen(p.top_ten));
}

// This BBS's own entries whose scores belong to the writing month or the one before.
Packet NodeRound::Contents() {
  Packet p;
  const MonthNumber written = MonthOf(run_.options.now);
  const std::string self = run_.SelfKey();
  for (gramble::ExchangeEntry& e : gramble::ReadExchangeTable(run_.config.door_dir).entries) {
    if (BbsKey(e.PlayerBbs) == self && MonthOfEntry(e, written)) p.entries.push_back(std::move(e));
  }
  return p;
}

}  // namespace league
