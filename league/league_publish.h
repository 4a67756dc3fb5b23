// Writing the league's outside files (league_pages.h) into the folders the configuration names:
// the web server's folder (index.html, standings.json) and the BBS's bulletin folder
// (LEAGUE.ANS, LEAGUE.ASC). Each file is replaced whole (a temporary file renamed over it, so a
// web server or a caller never reads half of one) and only when its bytes change, so that a
// round that changed nothing touches nothing and a web server's caches stay valid.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/file_sync.h"
#include "league/league_view.h"

namespace league {

// The folders; an empty one is off.
struct PublishFolders {
  std::string web_dir;
  std::string bulletin_dir;
};

struct PublishOutcome {
  std::vector<std::string> written_paths;
  int written = 0;
  int unchanged = 0;
  bool failed = false;  // a folder or a file could not be written; the log says which
};

// A folder that is missing or not writable, or something else than a regular file where a
// file goes (a FIFO, a directory), gets one log line naming it and is left; the other folder
// and files are still written.
// Each file is flushed through sync, the disk's when none is given.
PublishOutcome WriteLeagueFiles(const LeagueView& view, const PublishFolders& folders,
                                const std::function<void(const std::string&)>& log,
                                gramble::FileSync* sync = nullptr);

}  // namespace league
