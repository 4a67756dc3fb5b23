#include "league/league_outside.h"

#include "base/door_error.h"
#include "league/packet.h"
#include "records/player_record.h"
#include "records/standings.h"

namespace league {

PublishOutcome PublishOutside(const OutsideSources& sources, const PublishFolders& folders,
                              const std::function<void(const std::string&)>& log) {
  const int month = sources.month != 0 ? sources.month : sources.now.year * 100 + sources.now.month;
  ViewSources view{};
  view.bbs_name = sources.bbs_name;
  view.month = month;
  view.standings = gramble::LoadStandings(sources.door_dir);
  view.bbses = sources.bbses;

  PublishOutcome outcome;
  std::optional<LeaderHistory> history = LoadLeaderHistory(sources.door_dir);
  if (!history) {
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
  if (changed) {
    try {
      SaveLeaderHistory(sources.door_dir, *history);
    } catch (const gramble::DoorFailure& e) {
      log(std::string(e.what()) + " (error " + std::to_string(e.Number()) + ")");
      outcome.failed = true;
    }
  }
  view.history = *history;
  // The state's winners first: equal months keep the first.
  view.winners = sources.winners;
  view.winners.insert(view.winners.end(), history->winners.begin(), history->winners.end());

  const PublishOutcome written = WriteLeagueFiles(MakeLeagueView(view), folders, log);
  outcome.written = written.written;
  outcome.unchanged = written.unchanged;
  outcome.failed |= written.failed;
  return outcome;
}

}  // namespace league
