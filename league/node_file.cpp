#include "league/node_file.h"

#include <cctype>
#include <charconv>

#include "base/file_names.h"
#include "base/text.h"

namespace league {
namespace {

// Columns of a line, counted from 0.
struct Column {
  std::size_t at;
  std::size_t width;
};
constexpr Column kIbbs{0, 3};
constexpr Column kState{4, 3};
constexpr Column kName{8, 35};
constexpr Column kMailer{44, 1};
constexpr Column kHold{46, 1};
constexpr Column kCrash{48, 1};
constexpr Column kAddress{50, 13};
constexpr Column kHubAddress{64, 13};
// The activity flags after the addresses are not the league's concern.
constexpr std::size_t kShortestLine = kHubAddress.at + kHubAddress.width;

std::string_view Cut(std::string_view line, Column c) { return line.substr(c.at, c.width); }

std::optional<int> Number(std::string_view text, int most) {
  int value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > most) {
    return std::nullopt;
  }
  return value;
}

bool IsYes(std::string_view flag) { return flag == "Y"; }

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  const std::string t = gramble::TrimBlanks(text);
  const auto colon = t.find(':');
  const auto slash = t.find('/');
  if (colon == std::string::npos || slash == std::string::npos || slash < colon) {
    return std::nullopt;
  }
  const auto dot = t.find('.', slash);
  const std::string_view s(t);
  const auto zone = Number(s.substr(0, colon), 32767);
  const auto net = Number(s.substr(colon + 1, slash - colon - 1), 32767);
  const auto node =
      Number(s.substr(slash + 1, dot == std::string::npos ? dot : dot - slash - 1), 32767);
  const auto point =
      dot == std::string::npos ? std::optional<int>(0) : Number(s.substr(dot + 1), 32767);
  if (!zone || !net || !node || !point || *zone == 0) return std::nullopt;
  return FtnAddress{*zone, *net, *node, *point};
}

std::string AddressText(const FtnAddress& a) {
  std::string text =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

NodeFileResult ParseNodeFile(std::string_view text) {
  NodeFileResult result;
  std::vector<int> lines;  // the line of each entry, to name both of a pair
  int number = 0;
  for (const std::string& line : gramble::SplitTextLines(text)) {
    ++number;
    if (gramble::TrimBlanks(line).empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (line.size() < kShortestLine) {
      result.error = where + "too short for a node entry";
      return result;
    }
    NodeEntry e;
    e.ibbs = gramble::UpperAscii(Cut(line, kIbbs));
    for (const char c : e.ibbs) {
      if (!std::isalnum(static_cast<unsigned char>(c))) {
        result.error = where + "the IBBS number is not three letters or digits";
        return result;
      }
    }
    e.location = gramble::TrimBlanks(Cut(line, kState));
    e.bbs_name = gramble::TrimBlanks(Cut(line, kName));
    e.front_end_mailer = IsYes(Cut(line, kMailer));
    e.hold = IsYes(Cut(line, kHold));
    e.crash = IsYes(Cut(line, kCrash));
    if (e.bbs_name.empty()) {
      result.error = where + "no BBS name";
      return result;
    }
    if (e.front_end_mailer) {
      e.address = ParseFtnAddress(Cut(line, kAddress));
      e.hub_address = ParseFtnAddress(Cut(line, kHubAddress));
      if (!e.address || !e.hub_address) {
        result.error = where + "an address is not Zone:Net/Node";
        return result;
      }
    }
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
      const NodeEntry& other = result.entries[i];
      if (other.ibbs == e.ibbs) {
        result.error = where + "IBBS number " + e.ibbs + " is listed twice";
        return result;
      }
      // Packets and messages find a BBS by its name: two of one name would share its players.
      if (BbsKey(other.bbs_name) == BbsKey(e.bbs_name)) {
        result.error = where + "BBS name " + e.bbs_name + " of " + e.ibbs + " is also that of " +
                       other.ibbs + " on line " + std::to_string(lines[i]);
        return result;
      }
    }
    result.entries.push_back(std::move(e));
    lines.push_back(number);
  }
  return result;
}

std::string BbsKey(std::string_view name) {
  return gramble::UpperAscii(gramble::TrimBlanks(name.substr(0, 35)));
}

const NodeEntry* League::ByIbbs(std::string_view ibbs) const {
  for (const NodeEntry& e : entries) {
    if (e.ibbs == gramble::UpperAscii(ibbs)) return &e;
  }
  return nullptr;
}

const NodeEntry* League::ByBbsName(std::string_view name) const {
  const std::string key = BbsKey(name);
  for (const NodeEntry& e : entries) {
    if (BbsKey(e.bbs_name) == key) return &e;
  }
  return nullptr;
}

LeagueResult LeagueOf(std::vector<NodeEntry> entries, std::string_view self_ibbs) {
  LeagueResult result;
  std::optional<std::size_t> self;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].ibbs == gramble::UpperAscii(self_ibbs)) self = i;
  }
  if (!self) {
    result.error = "IBBS number " + std::string(self_ibbs) + " is not in the node file";
    return result;
  }
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].address) continue;
    bool hub_of_all = true;
    for (std::size_t j = 0; j < entries.size(); ++j) {
      if (j != i && entries[j].hub_address && entries[j].hub_address != entries[i].address) {
        hub_of_all = false;
      }
    }
    if (hub_of_all) candidates.push_back(i);
  }
  // Two mailers that name each other: the hub is the one that also names itself.
  std::optional<std::size_t> hub;
  if (candidates.size() == 1) hub = candidates[0];
  for (const std::size_t i : candidates) {
    if (candidates.size() > 1 && entries[i].hub_address == entries[i].address) hub = i;
  }
  if (!hub) {
    result.error = "the node file names no hub";
    return result;
  }
  result.league = League{std::move(entries), *hub, *self};
  return result;
}

}  // namespace league
