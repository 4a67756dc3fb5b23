#include "league/receive.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/file_names.h"
#include "league/outbound.h"

namespace league {
namespace {

namespace fs = std::filesystem;

struct Incoming {
  std::string path;
  Packet packet;
};

void MoveToBad(const Run& run, const std::string& path, const std::string& why) {
  const std::string bad = run.config.inbound + "/bad";
  std::error_code error;
  fs::create_directories(bad, error);
  const std::string name = fs::path(path).filename();
  if (rename(path.c_str(), (bad + "/" + name).c_str()) != 0) {
    run.log.Line("cannot move " + name + " to bad/: " + std::strerror(errno));
    return;
  }
  run.log.Line("moved " + name + " to bad/: " + why);
}

std::vector<Incoming> TakeInbound(Run& run, Role& role) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(run.config.inbound)) {
    const std::string name = e.path().filename();
    if (name.empty() || name[0] == '.' || !e.is_regular_file()) continue;
    if (e.path().extension() != kPacketExtension) continue;
    names.push_back(e.path());
  }
  std::sort(names.begin(), names.end());
  std::vector<Incoming> taken;
  for (const std::string& path : names) {
    const auto bytes = gramble::ReadWholeFile(path, kLargestPacket + 1);
    if (!bytes) {
      run.log.Line("cannot read " + path + ": " + std::strerror(errno));
      continue;
    }
    PacketRead read = ReadPacket(*bytes);
    if (!read.packet) {
      MoveToBad(run, path, read.problem);
      continue;
    }
    Packet& p = *read.packet;
    const NodeEntry* from = run.league.ByIbbs(p.from);
    if (p.to != run.Self().ibbs) {
      MoveToBad(run, path, "addressed to " + p.to + ", not to " + run.Self().ibbs);
    } else if (from == nullptr) {
      const std::string why = "from " + p.from + ", which the node file does not list";
      MoveToBad(run, path, why);
      role.Refused(p, why);
    } else if (p.kind == AnswerKind::kRefusal) {
      if (role.TakesFrom(*from)) role.TakeRefusal(p);
      if (unlink(path.c_str()) != 0) run.log.Line("cannot remove " + path);
    } else if (from == &run.Self() || !role.TakesFrom(*from)) {
      MoveToBad(run, path, "from " + p.from + ", which does not exchange with this BBS");
    } else {
      taken.push_back({path, std::move(p)});
    }
  }
  std::stable_sort(taken.begin(), taken.end(), [](const Incoming& a, const Incoming& b) {
    if (a.packet.from != b.packet.from) return a.packet.from < b.packet.from;
    return Older(a.packet.start, a.packet.sequence, b.packet.start, b.packet.sequence);
  });
  return taken;
}

}  // namespace

void Receive(Run& run, Role& role) {
  std::vector<Incoming> incoming = TakeInbound(run, role);
  std::vector<std::string> done;
  const gramble::LocalTime& now = run.options.now;
  for (Incoming& in : incoming) {
    PeerState& peer = run.state.Peer(in.packet.from);
    const std::string name = fs::path(in.path).filename();
    const Packet& p = in.packet;
    if (p.start > peer.start) {
      // The sender's state is new: its numbers count afresh, and what it had is gone.
      if (peer.start != 0) {
        run.log.Line(p.from + " started again: its packets are numbered afresh from " + name);
      }
      peer.StartAgain(p.start);
    } else if (p.start < peer.start) {
      if (p.start == peer.previous_start && p.sequence < peer.previous_below) {
        run.log.Line("dropped " + name + ": a repeat of packet " + std::to_string(p.sequence) +
                     " from " + p.from + " from before it started again");
        done.push_back(in.path);
        continue;
      }
      run.log.Line("took only the messages of " + name +
                   ": it is older than the packets taken from " + p.from);
      role.Take(in.packet, false);
      done.push_back(in.path);
      continue;
    }
    if (peer.Taken(in.packet.sequence)) {
      run.log.Line("dropped " + name + ": a repeat of packet " +
                   std::to_string(in.packet.sequence) + " from " + in.packet.from);
      done.push_back(in.path);
      continue;
    }
    const bool newest = in.packet.sequence > peer.newest;
    peer.Take(in.packet.sequence);
    peer.heard_day = DayOf(now);
    peer.heard_time = now.hour * 10000 + now.minute * 100 + now.second;
    run.log.Line("took " + name + ": " + std::to_string(in.packet.entries.size()) + " entries, " +
                 std::to_string(in.packet.messages.size()) + " messages");
    if (!newest) {
      run.log.Line("took only the messages of " + name + ": packet " + std::to_string(peer.newest) +
                   " from " + p.from + " is newer");
    }
    role.Take(in.packet, newest);
    done.push_back(in.path);
  }
  run.Step("receive:taken");
  role.Finish();
  SaveState(run.config.door_dir, run.state, run.sync);
  run.Step("receive:saved");
  for (const std::string& path : done) unlink(path.c_str());
  if (!done.empty()) SyncFolder(run.config.inbound, run.sync);
}

}  // namespace league
