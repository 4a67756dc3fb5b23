#include "league/status.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

std::string LastHeard(const LeagueState& state, const std::string& ibbs) {
  for (const PeerState& p : state.peers) {
    if (p.ibbs != ibbs || p.heard_day == 0) continue;
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", p.heard_day / 10000,
                  p.heard_day / 100 % 100, p.heard_day % 100, p.heard_time / 10000,
                  p.heard_time / 100 % 100);
    return when;
  }
  return "never";
}

}  // namespace

void Status(const Run& run, const Role& role, std::ostream& out) {
  const NodeEntry& self = run.Self();
  out << self.bbs_name << " (" << self.ibbs << ") is " << role.Part() << " of the league";
  if (run.state.open_month != 0)
    out << "; the league's month is " << MonthName(run.state.open_month);
  out << ".\n" << role.PeersHeading() << "\n";
  for (const NodeEntry* e : role.Destinations()) {
    const Route route = RouteTo(run.config.outbound, run.DefaultZone(), *e);
    out << "  " << e->ibbs << "  " << e->bbs_name << "  "
        << (e->address ? AddressText(*e->address) : std::string("no mailer"))
        << "  waiting out: " << CountPackets(route.folder, "gl" + self.ibbs + e->ibbs)
        << "  last heard: " << LastHeard(run.state, e->ibbs) << "\n";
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
  out << "League table: " << gramble::ReadExchangeTable(run.config.door_dir).entries.size()
      << " entries\n";
  if (!run.state.queue.empty())
    out << "Messages waiting to go on: " << run.state.queue.size() << "\n";
}

}  // namespace league
