#include "league/status.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/file_names.h"
#include "league/league_log.h"
#include "league/outbound.h"
#include "league/receive.h"
#include "league/top_ten.h"

namespace league {
namespace {

namespace fs = std::filesystem;

int CountPackets(const std::string& folder, const std::string& prefix) {
  int n = 0;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) {
    const std::string name = e.path().filename();
    if (e.path().extension() == kPacketExtension && name.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

gramble::LocalTime TimeOf(std::int32_t day, std::int32_t time) {
  return {day / 10000, day / 100 % 100, day % 100, time / 10000, time / 100 % 100, time % 100};
}

// "2026-06-10 12:00", or "never".
std::string When(std::int32_t day, std::int32_t time) {
  if (day == 0) return "never";
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", day / 10000, day / 100 % 100,
                day % 100, time / 10000, time / 100 % 100);
  return when;
}

const PeerState* PeerIn(const LeagueState& state, const std::string& ibbs) {
  for (const PeerState& p : state.peers) {
    if (p.ibbs == ibbs) return &p;
  }
  return nullptr;
}

// The reason the log gives for the newest packet moved to bad/.
std::string RefusedBecause(const Run& run, const std::string& name) {
  const auto log = gramble::ReadWholeFile(run.config.log, std::size_t(64) << 20);
  if (!log) return "";
  const std::string mark = "moved " + name + " to bad/: ";
  const std::size_t at = log->rfind(mark);
  if (at == std::string::npos) return "";
  const std::size_t from = at + mark.size();
  return log->substr(from, log->find('\n', from) - from);
}

// Refused packets in bad/: how many, and the newest by its time.
void ReportRefused(const Run& run, std::ostream& out) {
  int count = 0;
  std::optional<fs::directory_entry> newest;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(run.config.inbound + "/bad", error)) {
    if (!e.is_regular_file()) continue;
    ++count;
    if (!newest || e.last_write_time() > newest->last_write_time()) newest = e;
  }
  if (count == 0) return;
  const std::string name = newest->path().filename();
  const std::string why = RefusedBecause(run, name);
  out << "Refused packets in " << run.config.inbound << "/bad: " << count << "; the newest, "
      << LogText(name) << (why.empty() ? "" : ": " + why)
      << ". Mend what sent them, then remove them from there.\n";
}

}  // namespace

void Status(const Run& run, const Role& role, std::ostream& out) {
  const NodeEntry& self = run.Self();
  out << self.bbs_name << " (" << self.ibbs << ") is " << role.Part() << " of the league";
  if (run.state.open_month != 0)
    out << "; the league's month is " << MonthName(run.state.open_month);
  out << ".\nLast run: " << When(run.state.last_run_day, run.state.last_run_time) << "\n"
      << role.PeersHeading() << "\n";
  const long long now = NewStart(run.options.now);
  std::vector<std::string> warnings;
  for (const NodeEntry* e : role.Destinations()) {
    const Route route = RouteTo(run.config.outbound, run.DefaultZone(), *e);
    const PeerState* peer = PeerIn(run.state, e->ibbs);
    const std::int32_t day = peer != nullptr ? peer->heard_day : 0;
    const std::int32_t time = peer != nullptr ? peer->heard_time : 0;
    out << "  " << e->ibbs << "  " << e->bbs_name << "  "
        << (e->address ? AddressText(*e->address) : std::string("no mailer"))
        << "  waiting out: " << CountPackets(route.folder, "gl" + self.ibbs + e->ibbs)
        << "  last heard: " << When(day, time) << "\n";
    if (route.flow_file.empty()) {
      out << "    carried by hand: its packets wait in " << route.folder
          << " to be carried to it; what it sends goes into " << run.config.inbound << "\n";
    }
    if (day != 0 && now - static_cast<long long>(NewStart(TimeOf(day, time))) > 2 * 86400) {
      warnings.push_back("Warning: " + e->bbs_name + " (" + e->ibbs +
                         ") has not been heard from for more than two days.");
    }
  }
  for (const std::string& w : warnings) out << w << "\n";
  if (const auto refused = gramble::ReadWholeFile(run.config.door_dir + "/" + kRefusedName, 4096)) {
    const std::vector<std::string> lines = gramble::SplitTextLines(*refused);
    out << "The hub refuses this BBS's packets: " << (lines.empty() ? "" : lines[0]) << "\n";
  }
  const Inbound inbound = ScanInbound(run.config.inbound);
  out << "Packets waiting in: " << inbound.packets.size() << "\n";
  const auto cannot_take = [&](const std::string& path, const std::string& why) {
    out << "Cannot take " << LogText(fs::path(path).filename().string())
        << " in the inbound: " << why << "\n";
  };
  for (const std::string& path : inbound.packets) {
    if (access(path.c_str(), R_OK) != 0) cannot_take(path, std::strerror(errno));
  }
  for (const auto* files : {&inbound.refused, &inbound.unknown}) {
    for (const InboundFile& f : *files) cannot_take(f.path, f.why);
  }
  ReportRefused(run, out);
  out << "League table: " << gramble::ReadExchangeTable(run.config.door_dir).entries.size()
      << " entries\n";
  if (!run.state.queue.empty())
    out << "Messages waiting to go on: " << run.state.queue.size() << "\n";
}

}  // namespace league
