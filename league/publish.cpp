#include "league/publish.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "base/door_error.h"
#include "base/link_rule.h"
#include "league/top_ten.h"
#include "records/door_names.h"
#include "records/player_file.h"
#include "records/standings.h"

namespace league {
namespace {

// Whether an entry of a BBS's own still belongs to the league's open month (or the next, which
// the hub opens a day after the month ends).
bool Current(const gramble::ExchangeEntry& e, MonthNumber open) {
  if (open == 0) return true;
  const int mm = std::atoi(e.ScoreDate.substr(0, 2).c_str());
  return mm == open % 100 || mm == NextMonth(open) % 100;
}

std::string TwoDigits(MonthNumber month) {
  char mm[16];
  std::snprintf(mm, sizeof mm, "%02d", month % 100);
  return mm;
}

// The header with the league's month and prior winner.
gramble::ExchangeHeader LeagueHeader(gramble::ExchangeHeader header, MonthNumber month,
                                     const Winner& prior) {
  if (month != 0) header.Month = TwoDigits(month);
  if (prior.month != 0) {
    header.PriorWinnerName = gramble::CleanText(prior.name, 25);
    header.PriorWinnerBbs = gramble::CleanText(prior.bbs, 35);
    header.PriorWinnerScore = gramble::ExchangeScore(prior.score);
  }
  return header;
}

void RemergeOwnPlayers(const Run& run, MonthNumber open, const std::string& own_name) {
  const std::string& dir = run.config.door_dir;
  if (access((dir + "/" + gramble::kPlayerFileName).c_str(), F_OK) != 0) return;
  {
    const gramble::PlayerFileGuard guard(gramble::PlayerLockFilePath(dir),
                                         gramble::PlayerFileGuard::Mode::kShared);
    const gramble::PlayerFile file = gramble::OpenPlayerFile(dir);
    if (gramble::PlayerCount(file) == 0) return;
    if (gramble::ReadPlayer(file, 1).Month != TwoDigits(open)) return;
  }
  const gramble::MergeCounts merged = gramble::MergeLocalPlayers(
      dir, {.BbsName = own_name.empty() ? run.Self().bbs_name : own_name});
  run.log.Line("started " + MonthName(open) + " afresh with " + std::to_string(merged.appended) +
               " players of this BBS");
}

}  // namespace

std::vector<gramble::ExchangeEntry> OwnEntries(const Run& run, MonthNumber written) {
  const std::string& dir = run.config.door_dir;
  const std::string self = run.SelfKey();
  std::vector<gramble::ExchangeEntry> own;
  std::set<std::string> of_written;  // names with an entry of month written
  std::string own_name;              // this BBS's name as its door writes it
  for (gramble::ExchangeEntry& e : gramble::ReadExchangeTable(dir).entries) {
    if (BbsKey(e.PlayerBbs) != self) continue;
    const auto month = MonthOfEntry(e, written);
    if (!month) continue;
    if (own_name.empty()) own_name = gramble::TrimTrailingBlanks(e.PlayerBbs);
    if (*month == written) of_written.insert(gramble::ExchangeNameKey(e.Name));
    own.push_back(std::move(e));
  }
  if (access((dir + "/" + gramble::kPlayerFileName).c_str(), F_OK) != 0) return own;
  std::vector<gramble::PlayerRecord> players;
  {
    const gramble::PlayerFileGuard guard(gramble::PlayerLockFilePath(dir),
                                         gramble::PlayerFileGuard::Mode::kShared);
    players = gramble::ReadAllPlayers(gramble::OpenPlayerFile(dir));
  }
  const gramble::ExchangeWriter writer{.BbsName =
                                           own_name.empty() ? run.Self().bbs_name : own_name};
  std::map<std::string, gramble::ExchangeEntry> hidden;  // by name, the highest of month written
  for (const gramble::PlayerRecord& player : players) {
    if (player.LastPlayDate.substr(0, 2) != TwoDigits(written)) continue;
    gramble::ExchangeEntry e = gramble::NewLocalEntry(player, writer);
    const std::string name = gramble::ExchangeNameKey(e.Name);
    if (gramble::WholeExchangeScore(e.Score) <= 0 || of_written.contains(name)) continue;
    const auto [at, added] = hidden.try_emplace(name, e);
    if (!added && e.Score > at->second.Score) at->second = std::move(e);
  }
  for (auto& [name, e] : hidden) own.push_back(std::move(e));
  return own;
}

void PublishExchange(Run& run, MonthNumber month, const Winner& prior, const OthersOf& others) {
  bool dropped_own = false;
  std::string own_name;  // this BBS's name as its door writes it
  const std::string self = run.SelfKey();
  gramble::RewriteExchangeFile(
      run.config.door_dir,
      [&](gramble::ExchangeTable old) {
        gramble::ExchangeTable next{LeagueHeader(std::move(old.header), month, prior), {}};
        std::vector<gramble::ExchangeEntry> held;
        for (gramble::ExchangeEntry& e : old.entries) {
          if (BbsKey(e.PlayerBbs) != self) {
            held.push_back(std::move(e));
            continue;
          }
          if (!Current(e, month)) {
            if (own_name.empty()) own_name = gramble::TrimTrailingBlanks(e.PlayerBbs);
            dropped_own = true;
            continue;
          }
          e.Location = run.Self().location;
          e.Location.resize(gramble::exchange_entry_fields::kLocation.width, ' ');
          next.entries.push_back(std::move(e));
        }
        std::vector<gramble::ExchangeEntry> rest = others(std::move(held));
        next.entries.insert(next.entries.end(), std::make_move_iterator(rest.begin()),
                            std::make_move_iterator(rest.end()));
        return next;
      },
      run.sync, run.Steps());
  if (dropped_own) RemergeOwnPlayers(run, month, own_name);
}

void WriteTopTen(Run& run, std::string_view screen) {
  const std::string path = run.config.door_dir + "/" + gramble::kTopTenFileName;
  if (const auto link = gramble::RefusedLinkAt(path)) {
    run.Refused(gramble::RefusedLinkText(*link) + "; the top ten is not written");
    return;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    run.Refused(path + " is not a regular file; the top ten is not written");
    return;
  }
  try {
    gramble::WriteTopTenFile(run.config.door_dir, screen, run.sync);
  } catch (const gramble::DoorFailure& e) {
    run.Refused(std::string(e.what()) + "; the top ten is not written");
  }
}

}  // namespace league
