// The league program's configuration: one "key = value" a line, "#" starting a comment. Paths
// that are not absolute count from the configuration file's own folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace league {

struct LeagueConfig {
  std::string door_dir;   // the door's working directory
  std::string node;       // this BBS's IBBS number in the node file
  std::string node_file;  // default IBBSNODE.HUB in door_dir
  std::string outbound;   // the mailer's outbound folder of the default zone
  std::string inbound;    // where the mailer leaves what it receives
  std::string log;        // default GRAMBLE.LEAGUE.LOG in door_dir
  // Where the league is shown outside the door, each off when empty: the web page and its feed,
  // and the BBS's bulletins.
  std::string web_dir;
  std::string bulletin_dir;
};

// Either a configuration or the one line that says what is wrong with it.
struct ConfigResult {
  std::optional<LeagueConfig> config;
  std::string error;
};

// text is the file's content; base_dir the folder relative paths count from.
ConfigResult ParseLeagueConfig(std::string_view text, const std::string& base_dir);

}  // namespace league
