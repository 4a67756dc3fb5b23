#include "league/receive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/file_names.h"
#include "base/link_rule.h"
#include "league/outbound.h"

namespace league {
namespace {

namespace fs = std::filesystem;

struct Incoming {
  std::string path;
  Packet packet;
};

// Where refused packets go: inbound/bad/, unless something else than a folder is there.
class BadFolder {
 public:
  explicit BadFolder(const std::string& inbound) : path_(inbound + "/bad") {}

  void Move(Run& run, const std::string& path, const std::string& why) {
    const std::string name = fs::path(path).filename();
    if (!Usable(run)) {
      run.Refused("left " + name + " in the inbound: " + why);
      return;
    }
    if (rename(path.c_str(), (path_ + "/" + name).c_str()) != 0) {
      run.Refused("cannot move " + name + " to bad/: " + std::strerror(errno));
      return;
    }
    run.log.Line("moved " + name + " to bad/: " + why);
  }

 private:
  // Made when first needed; another user's link there is never followed.
  bool Usable(Run& run) {
    if (usable_) return *usable_;
    if (const auto link = gramble::RefusedLinkAt(path_)) {
      run.Refused(gramble::RefusedLinkText(*link) + "; refused packets stay in the inbound");
      usable_ = false;
      return false;
    }
    std::error_code error;
    fs::create_directories(path_, error);
    usable_ = fs::is_directory(path_, error);
    if (!*usable_) run.Refused(path_ + " is not a folder; refused packets stay in the inbound");
    return *usable_;
  }

  std::string path_;
  std::optional<bool> usable_;
};

std::vector<Incoming> TakeInbound(Run& run, Role& role) {
  Inbound inbound = ScanInbound(run.config.inbound);
  BadFolder bad(run.config.inbound);
  for (const InboundFile& f : inbound.refused) {
    bad.Move(run, f.path, f.why);
    run.refused = true;
  }
  std::vector<std::string>& names = inbound.packets;
  std::vector<Incoming> taken;
  for (const std::string& path : names) {
    const auto bytes = gramble::ReadWholeFile(path, kLargestPacket + 1);
    if (!bytes) {
      run.Refused("cannot read " + path + ": " + std::strerror(errno));
      continue;
    }
    PacketRead read = ReadPacket(*bytes);
    if (!read.packet) {
      bad.Move(run, path, read.problem);
      continue;
    }
    Packet& p = *read.packet;
    const NodeEntry* from = run.league.ByIbbs(p.from);
    if (p.to != run.Self().ibbs) {
      bad.Move(run, path, "addressed to " + p.to + ", not to " + run.Self().ibbs);
    } else if (from == nullptr) {
      const std::string why = "from " + p.from + ", which the node file does not list";
      bad.Move(run, path, why);
      role.Refused(p, why);
    } else if (p.kind == AnswerKind::kRefusal) {
      if (role.TakesFrom(*from)) role.TakeRefusal(p);
      if (unlink(path.c_str()) != 0) run.log.Line("cannot remove " + path);
    } else if (from == &run.Self() || !role.TakesFrom(*from)) {
      bad.Move(run, path, "from " + p.from + ", which does not exchange with this BBS");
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

Inbound ScanInbound(const std::string& folder) {
  Inbound inbound;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) {
    const std::string name = e.path().filename();
    const std::string path = e.path();
    if (!IsReceivedPacketName(name)) {
      if (HasPacketStem(name)) inbound.unknown.push_back({path, "not a name the league takes"});
      continue;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      if (const auto link = gramble::RefusedLinkAt(path)) {
        inbound.refused.push_back(
            {path, "a symbolic link of user " + std::to_string(link->owner) + ", not followed"});
        continue;
      }
      if (stat(path.c_str(), &st) != 0) {
        inbound.refused.push_back({path, "a symbolic link to nothing"});
        continue;
      }
    }
    if (S_ISREG(st.st_mode)) {
      inbound.packets.push_back(path);
    } else {
      inbound.refused.push_back({path, "not a regular file"});
    }
  }
  std::sort(inbound.packets.begin(), inbound.packets.end());
  return inbound;
}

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
