// One run of the league program, what the hub's round, a node's round, the send and the status
// share: the configuration, the league as the node file makes it, the state kept between runs,
// the log, the clock and the file syncs, and the step hook a test stops a run at.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/file_sync.h"
#include "base/local_time.h"
#include "league/league_config.h"
#include "league/league_log.h"
#include "league/league_run.h"
#include "league/league_state.h"
#include "league/node_file.h"
#include "records/exchange_file.h"

namespace league {

// A damaged state or table, found once the run has begun: one line, logged, and exit 1.
struct SetUpError {
  std::string line;
};

MonthNumber MonthOf(const gramble::LocalTime& t);
std::int32_t DayOf(const gramble::LocalTime& t);
// The month an entry's score belongs to, for a packet written in month written: its ScoreDate's
// month when that is the writing month or the one before; none for an older score.
std::optional<MonthNumber> MonthOfEntry(const gramble::ExchangeEntry& entry, MonthNumber written);

class Run {
 public:
  // node_file: the node file's bytes as read.
  Run(LeagueConfig config, League league, std::string node_file, const RunOptions& options,
      const Log& log);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  void Step(const std::string& name) const {
    if (options.step) options.step(name);
  }
  // The step hook as the door's files take it.
  gramble::ExchangeStep Steps() const {
    return [this](const std::string& name) { Step(name); };
  }
  // Logs the line and ends the run with it.
  [[noreturn]] void Fail(const std::string& line) const;
  // Something another user or the mailer left where the league works: named in the log,
  // passed by, and the run does not end as done.
  void Refused(const std::string& line);

  const NodeEntry& Self() const { return league.Self(); }
  std::string SelfKey() const { return BbsKey(Self().bbs_name); }
  // The zone whose outbound is the outbound folder itself.
  int DefaultZone() const;
  // An entry with the location its BBS has in the node file.
  gramble::ExchangeEntry Located(gramble::ExchangeEntry entry) const;

 private:
  gramble::SystemClock system_clock_;
  gramble::DiskSync disk_;

 public:
  const LeagueConfig config;
  const League league;
  const std::string node_file;
  const RunOptions& options;
  gramble::Clock& clock;
  gramble::FileSync& sync;
  const Log& log;
  LeagueState state;
  // The first line of a failure to show the league outside the door (league_outside.h): the
  // round went on, and ends with exit 1.
  std::string outside_failure;
  bool refused = false;  // something was refused: the run ends with 1
};

}  // namespace league
