#include "league/league_config.h"

#include <array>

#include "base/file_names.h"
#include "league/league_state.h"

namespace league {
namespace {

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::string Resolved(const std::string& path, const std::string& base_dir) {
  if (path.empty() || path[0] == '/') return path;
  return base_dir + "/" + path;
}

}  // namespace

ConfigResult ParseLeagueConfig(std::string_view text, const std::string& base_dir) {
  LeagueConfig c;
  struct Key {
    const char* name;
    std::string LeagueConfig::*field;
    bool path;
  };
  const std::array<Key, 6> keys{{{"door_dir", &LeagueConfig::door_dir, true},
                                 {"node", &LeagueConfig::node, false},
                                 {"node_file", &LeagueConfig::node_file, true},
                                 {"outbound", &LeagueConfig::outbound, true},
                                 {"inbound", &LeagueConfig::inbound, true},
                                 {"log", &LeagueConfig::log, true}}};
  const auto fail = [](std::string message) { return ConfigResult{std::nullopt, message}; };
  int number = 0;
  for (const std::string& raw : gramble::SplitTextLines(text)) {
    ++number;
    std::string line = raw;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = Trimmed(line);
    if (line.empty()) continue;
    const auto equals = line.find('=');
    const std::string where = "line " + std::to_string(number) + ": ";
    if (equals == std::string::npos) return fail(where + "not key = value: " + line);
    const std::string key = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    const Key* known = nullptr;
    for (const Key& k : keys) {
      if (key == k.name) known = &k;
    }
    if (known == nullptr) return fail(where + "unknown key " + key);
    if (value.empty()) return fail(where + key + " has no value");
    c.*(known->field) = known->path ? Resolved(value, base_dir) : value;
  }
  for (const char* required : {"door_dir", "node", "outbound", "inbound"}) {
    for (const Key& k : keys) {
      if (std::string_view(k.name) == required && (c.*(k.field)).empty()) {
        return fail(std::string(required) + " is not set");
      }
    }
  }
  if (c.node_file.empty()) c.node_file = c.door_dir + "/IBBSNODE.HUB";
  if (c.log.empty()) c.log = c.door_dir + "/" + kLogName;
  return {c, ""};
}

}  // namespace league
