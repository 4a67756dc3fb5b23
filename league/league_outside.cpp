#include "league/league_outside.h"

#include <sys/stat.h>

#include <filesystem>
#include <ostream>

#include "base/door_error.h"
#include "base/fixed_record.h"
#include "base/link_rule.h"
#include "league/packet.h"
#include "records/player_record.h"
#include "records/standings.h"

namespace league {

PublishOutcome PublishOutside(const OutsideSources& sources, const PublishFolders& folders,
                              const std::function<void(const std::string&)>& log,
                              gramble::FileSync* sync) {
  const int month = sources.month != 0 ? sources.month : sources.now.year * 100 + sources.now.month;
  ViewSources view{};
  view.bbs_name = sources.bbs_name;
  view.month = month;
  view.standings = gramble::LoadStandings(sources.door_dir);
  view.bbses = sources.bbses;

  PublishOutcome outcome;
  // Another user's link, a FIFO or a folder in the history's place is neither read, written
  // nor replaced: the page goes out with this run's day alone.
  const std::string history_path = sources.door_dir + "/" + kLeaderHistoryFileName;
  std::string refused;
  struct stat st {};
  if (const auto link = gramble::RefusedLinkAt(history_path)) {
    refused = gramble::RefusedLinkText(*link);
  } else if (lstat(history_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
             !S_ISLNK(st.st_mode)) {
    refused = history_path + " is not a regular file";
  }
  std::optional<LeaderHistory> history;
  if (!refused.empty()) {
    log(refused + "; the race is not kept");
    outcome.failed = true;
    history.emplace();
  } else if (history = LoadLeaderHistory(sources.door_dir); !history) {
    log(std::string(kLeaderHistoryFileName) + " is damaged or cannot be read; starting it afresh");
    history.emplace();
  }
  bool changed = NoteDay(*history, month, DayOfLeagueMonth(month, sources.now), view.standings);
  // A node learns the monthly winners from its answers' prior winner, one a month.
  const gramble::ExchangeHeader& h = view.standings.header;
  const std::string prior = gramble::ShownTrimmed(h.PriorWinnerName);
  if (!prior.empty() && prior != "No Prior Month High Score") {
    changed |=
        NoteWinner(*history, {PreviousMonth(month), prior, gramble::ShownTrimmed(h.PriorWinnerBbs),
                              gramble::WholeExchangeScore(h.PriorWinnerScore)});
  }
  if (changed && refused.empty()) {
    try {
      SaveLeaderHistory(sources.door_dir, *history, sync);
    } catch (const gramble::DoorFailure& e) {
      log(std::string(e.what()) + " (error " + std::to_string(e.Number()) + ")");
      outcome.failed = true;
    }
  }
  view.history = *history;
  // The state's winners first: equal months keep the first.
  view.winners = sources.winners;
  view.winners.insert(view.winners.end(), history->winners.begin(), history->winners.end());

  const PublishOutcome written = WriteLeagueFiles(MakeLeagueView(view), folders, log, sync);
  outcome.written_paths = written.written_paths;
  outcome.written = written.written;
  outcome.unchanged = written.unchanged;
  outcome.failed |= written.failed;
  return outcome;
}

namespace {

ViewTime HeardTime(const PeerState& peer) { return {peer.heard_day, peer.heard_time}; }

bool Later(const ViewTime& a, const ViewTime& b) {
  return a.day != b.day ? a.day > b.day : a.time > b.time;
}

OutsideSources SourcesOf(const Run& run) {
  OutsideSources s;
  s.door_dir = run.config.door_dir;
  s.bbs_name = run.Self().bbs_name;
  s.month = run.state.open_month;
  s.now = run.options.now;
  // This BBS's own last exchange is its latest with anyone.
  ViewTime latest;
  for (const PeerState& p : run.state.peers) {
    if (Later(HeardTime(p), latest)) latest = HeardTime(p);
  }
  for (const NodeEntry& e : run.league.entries) {
    ViewTime heard;
    if (&e == &run.Self()) {
      heard = latest;
    } else {
      for (const PeerState& p : run.state.peers) {
        if (p.ibbs == e.ibbs) heard = HeardTime(p);
      }
    }
    s.bbses.push_back({e.bbs_name, e.location, heard});
  }
  for (const Winner& w : run.state.winners) {
    s.winners.push_back({w.month, std::string(gramble::TrimTrailingBlanks(w.name)),
                         std::string(gramble::TrimTrailingBlanks(w.bbs)),
                         gramble::WholeExchangeScore(w.score)});
  }
  return s;
}

// Whatever fails here fails only the showing: the round it follows goes on to save its state.
PublishOutcome PublishFromRun(Run& run) {
  const auto fail = [&](const std::string& line) {
    run.log.Line(line);
    if (run.outside_failure.empty()) run.outside_failure = line;
  };
  try {
    return PublishOutside(SourcesOf(run), {run.config.web_dir, run.config.bulletin_dir}, fail,
                          &run.sync);
  } catch (const gramble::DoorFailure& e) {
    fail(std::string(e.what()) + " (error " + std::to_string(e.Number()) + ")");
  } catch (const std::filesystem::filesystem_error& e) {
    fail(e.what());
  }
  return {.written_paths = {}, .written = 0, .unchanged = 0, .failed = true};
}

}  // namespace

void PublishOutside(Run& run) { PublishFromRun(run); }

int PublishNow(Run& run, std::ostream& out) {
  const PublishOutcome o = PublishFromRun(run);
  for (const std::string& path : o.written_paths) out << "wrote " << path << "\n";
  out << o.written << " written, " << o.unchanged << " unchanged\n";
  return o.failed ? kExitFailed : kExitDone;
}

}  // namespace league
