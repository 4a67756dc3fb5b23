#include "league/run.h"

#include <cstdlib>

namespace league {

MonthNumber MonthOf(const gramble::LocalTime& t) { return t.year * 100 + t.month; }

std::int32_t DayOf(const gramble::LocalTime& t) { return t.year * 10000 + t.month * 100 + t.day; }

std::optional<MonthNumber> MonthOfEntry(const gramble::ExchangeEntry& entry, MonthNumber written) {
  const int mm = std::atoi(entry.ScoreDate.substr(0, 2).c_str());
  if (mm == written % 100) return written;
  if (mm == PreviousMonth(written) % 100) return PreviousMonth(written);
  return std::nullopt;
}

Run::Run(LeagueConfig c, League l, std::string n, const RunOptions& o, const Log& lg)
    : config(std::move(c)),
      league(std::move(l)),
      node_file(std::move(n)),
      options(o),
      clock(o.clock != nullptr ? *o.clock : system_clock_),
      sync(o.sync != nullptr ? *o.sync : disk_),
      log(lg) {}

void Run::Fail(const std::string& line) const {
  log.Line(line);
  throw SetUpError{line};
}

void Run::Refused(const std::string& line) {
  log.Line(line);
  refused = true;
}

int Run::DefaultZone() const {
  if (Self().address) return Self().address->zone;
  if (league.Hub().address) return league.Hub().address->zone;
  return 1;
}

gramble::ExchangeEntry Run::Located(gramble::ExchangeEntry entry) const {
  if (const NodeEntry* bbs = league.ByBbsName(entry.PlayerBbs)) {
    entry.Location = bbs->location;
    entry.Location.resize(gramble::exchange_entry_fields::kLocation.width, ' ');
  }
  return entry;
}

}  // namespace league
