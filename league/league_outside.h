// The league shown outside the door after a round, or when the sysop asks (publish): the
// month's day noted in the leaders' history, then the web page, the feed and the bulletins
// written from what this BBS holds (its exchange file as the door ranks it, the history, the
// winners it knows).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/local_time.h"
#include "league/league_publish.h"
#include "league/league_view.h"
#include "league/run.h"

namespace league {

struct OutsideSources {
  std::string door_dir;
  std::string bbs_name;  // this BBS's
  int month = 0;         // the league's month, YYYYMM; 0 before the first exchange
  gramble::LocalTime now;
  std::vector<ViewSources::Bbs> bbses;  // the league's, with when each was last heard from
  std::vector<ViewWinner> winners;      // the monthly winners the league's state keeps
};

// Notes today's leaders (and the prior winner the exchange file names) in GRAMBLE.LEAGUE.HIS,
// replacing it only when that changes, then writes the files into the folders that are on. A
// damaged history is logged and started afresh. Failures are logged; the outcome says whether
// there was one.
PublishOutcome PublishOutside(const OutsideSources& sources, const PublishFolders& folders,
                              const std::function<void(const std::string&)>& log,
                              gramble::FileSync* sync = nullptr);

// After a round that changed this BBS's table: the sources taken from the run (the league's
// month, the node file's BBSes with when each was last heard from, the state's winners), the
// folders from the configuration. A failure is logged, and its first line noted in the run.
void PublishOutside(Run& run);
// The publish command: the same at once; out says which files were written.
int PublishNow(Run& run, std::ostream& out);

}  // namespace league
