// IBBSNODE.HUB as the league reads it: one 101-character line per BBS of the league (its IBBS
// number, state or country, name, mailer settings, its own and its hub's address), and the
// roles that follow from it. Read with a reader of its own: the node setup utility that writes
// the file shares no code with anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace league {

// A FidoNet-style address, Zone:Net/Node with an optional .Point.
struct FtnAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
  bool operator==(const FtnAddress&) const = default;
};
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
std::string AddressText(const FtnAddress& address);

struct NodeEntry {
  std::string ibbs;      // three characters, letters and digits
  std::string location;  // state or country, blanks removed
  std::string bbs_name;  // blanks around it removed
  bool front_end_mailer = false;
  bool hold = false;
  bool crash = false;
  std::optional<FtnAddress> address;  // none without a mailer
  std::optional<FtnAddress> hub_address;
};

// The node file's entries, or the line that is wrong.
struct NodeFileResult {
  std::vector<NodeEntry> entries;
  std::string error;
};
NodeFileResult ParseNodeFile(std::string_view text);

// What a BBS name is compared on: blanks around it removed, a-z upper-cased, at most the 35
// characters an exchange entry holds.
std::string BbsKey(std::string_view name);

// The entries and who plays which part. The hub is the one entry whose address is the hub
// address of every other entry with a mailer; every other entry is one of its nodes.
struct League {
  std::vector<NodeEntry> entries;
  std::size_t hub = 0;   // index into entries
  std::size_t self = 0;  // this BBS's entry

  bool SelfIsHub() const { return hub == self; }
  const NodeEntry& Self() const { return entries[self]; }
  const NodeEntry& Hub() const { return entries[hub]; }
  const NodeEntry* ByIbbs(std::string_view ibbs) const;
  const NodeEntry* ByBbsName(std::string_view name) const;
};

struct LeagueResult {
  std::optional<League> league;
  std::string error;
};
LeagueResult LeagueOf(std::vector<NodeEntry> entries, std::string_view self_ibbs);

}  // namespace league
