#include "league/send.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/link_rule.h"
#include "base/unique_fd.h"
#include "league/outbound.h"

namespace league {
namespace {

namespace fs = std::filesystem;

constexpr int kPlaceFlowFlush = 2707;
// The bytes of the packets written before their flushes are taken together.
constexpr std::size_t kPlacedTogether = std::size_t(4) << 20;

// A packet on its way to dest. The route's busy file is held from before the packet is placed
// until the flow file names it.
struct Outgoing {
  const NodeEntry* dest = nullptr;
  Route route;
  std::unique_ptr<BusyLock> busy;
  std::string name;
  std::uint32_t sequence = 0;
  // The messages of the packet not yet collected that this one replaces.
  std::vector<PacketMessage> carried;
  bool replaces = false;
  std::string waiting;  // that packet's bytes
  std::size_t entries = 0;
  std::size_t messages = 0;
  std::vector<std::pair<std::string, std::uint32_t>> queued;  // origin and serial
};

// Names path in the flow file; a flow file made here has its folder flushed at the end.
void Flow(gramble::FileSync& sync, const std::string& flow_file, const std::string& path,
          std::set<std::string>& flow_folders) {
  if (AddToFlowFile(flow_file, path, sync)) flow_folders.insert(fs::path(flow_file).parent_path());
}
void Flow(const Run& run, const std::string& flow_file, const std::string& path,
          std::set<std::string>& flow_folders) {
  Flow(run.sync, flow_file, path, flow_folders);
}

// Flushes of files put off until Flush, for files that need only be on the disk by the run's
// end: a flow file a stopped run did not flush is named again by the next run. Each file's
// writing is started at once, so that the flushes at the end wait for it together.
class PutOffSync final : public gramble::FileSync {
 public:
  explicit PutOffSync(gramble::FileSync& disk) : disk_(disk) {}
  int SyncData(int fd) override { return Keep(fd, false); }
  int SyncAll(int fd) override { return Keep(fd, true); }
  void StartWriteback(int fd) override { disk_.StartWriteback(fd); }

  // Every flush put off; the first failure with what the file was.
  void Flush() {
    for (auto& [fd, all] : put_off_) {
      if ((all ? disk_.SyncAll(fd.Get()) : disk_.SyncData(fd.Get())) != 0 && errno != EINVAL)
        gramble::ThrowErrno(errno, kPlaceFlowFlush, "cannot flush a flow file");
    }
    put_off_.clear();
  }

 private:
  int Keep(int fd, bool all) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return -1;
    disk_.StartWriteback(fd);
    put_off_.emplace_back(gramble::UniqueFd(copy), all);
    return 0;
  }

  gramble::FileSync& disk_;
  std::vector<std::pair<gramble::UniqueFd, bool>> put_off_;
};

// What a packet of this BBS's in the outbound carries is done: its own messages marked sent, the
// serial numbers go on past its, the messages it routes on leave the queue.
void Account(Run& run, const Packet& packet) {
  LeagueState& state = run.state;
  std::vector<gramble::WaitingMessage> own;
  for (const PacketMessage& m : packet.messages) {
    if (m.origin == run.Self().ibbs && m.origin_record > 0)
      own.push_back({m.origin_record, gramble::PackMessageRecord(m.record)});
    if (m.origin == run.Self().ibbs) state.next_serial = std::max(state.next_serial, m.serial + 1);
    std::erase_if(state.queue, [&](const QueuedMessage& q) {
      return q.message.origin == m.origin && q.message.serial == m.serial;
    });
  }
  if (!own.empty()) gramble::MarkMessagesRead(run.config.door_dir, own, run.sync);
}

std::optional<Packet> ReadBack(const std::string& path, std::string* bytes_read = nullptr) {
  const auto bytes = gramble::ReadWholeFile(path, kLargestPacket + 1);
  PacketRead read = bytes ? ReadPacket(*bytes) : PacketRead{};
  if (bytes_read != nullptr && bytes) *bytes_read = *bytes;
  return std::move(read.packet);
}

// A packet placed by a run that was stopped before it noted so: what it carried is done. The
// flow file names it last, once the state is saved: until then the mailer cannot take it, so
// the next run always finds it here.
void FinishPlaced(Run& run, const std::string& path, const Route& route, const std::string& ibbs,
                  std::set<std::string>& flow_folders) {
  const std::optional<Packet> packet = ReadBack(path);
  PeerState& peer = run.state.Peer(ibbs);
  if (!packet) {
    run.log.Line("cannot read back " + path + "; sending it as it is");
  } else {
    Account(run, *packet);
  }
  peer.next_out = packet ? packet->sequence + 1 : peer.next_out + 1;
  SaveState(run.config.door_dir, run.state, run.sync);
  if (!route.flow_file.empty()) Flow(run, route.flow_file, path, flow_folders);
  run.log.Line("finished " + fs::path(path).filename().string() + " from a run that was stopped");
}

// The route to dest with its busy file held, the packet a stopped run left for it finished,
// and the name of its next packet: that of a packet not yet collected, which the next one
// replaces, carrying its messages, so that at most one waits for dest. None while the mailer is
// busy with dest.
std::optional<Outgoing> Prepare(Run& run, const NodeEntry& dest, Route to_dest,
                                BusyContent& busy_content, std::set<std::string>& flow_folders) {
  Outgoing o;
  o.dest = &dest;
  o.route = std::move(to_dest);
  if (const auto link = RefusedLinkOnRoute(o.route)) {
    run.Refused(gramble::RefusedLinkText(*link) + "; nothing goes to " + dest.ibbs + " this time");
    return std::nullopt;
  }
  std::error_code error;
  fs::create_directories(o.route.folder, error);
  o.busy = std::make_unique<BusyLock>(
      o.route.busy_file, run.clock, 10, [&run](const std::string& line) { run.log.Line(line); },
      std::function<void(const std::string&)>{}, &busy_content);
  if (o.busy->Failed()) {
    run.refused = true;
    return std::nullopt;
  }
  if (!o.busy->Held()) {
    run.log.Line("the mailer is busy with " + dest.ibbs + "; its packet goes next time");
    return std::nullopt;
  }
  const Route& route = o.route;
  const std::string& self = run.Self().ibbs;
  const std::uint32_t next = run.state.Peer(dest.ibbs).next_out;
  const std::string placed = route.folder + "/" + PacketFileName(self, dest.ibbs, next);
  // Only a packet of this program's is finished and named for the mailer, which would send
  // whatever another user's link there leads to.
  struct stat st {};
  if (lstat(placed.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    const auto link = S_ISLNK(st.st_mode) ? gramble::RefusedLinkAt(placed) : std::nullopt;
    if (link || !S_ISLNK(st.st_mode)) {
      run.Refused((link ? gramble::RefusedLinkText(*link) : placed + " is not a regular file") +
                  "; nothing goes to " + dest.ibbs + " this time");
      return std::nullopt;
    }
  }
  if (access(placed.c_str(), F_OK) == 0) {
    FinishPlaced(run, placed, route, dest.ibbs, flow_folders);
  } else if (const std::string last =
                 route.folder + "/" + PacketFileName(self, dest.ibbs, next - 1);
             !route.flow_file.empty() && next > 1 && access(last.c_str(), F_OK) == 0) {
    // Saved but stopped before the flow file named it (naming it twice does nothing).
    Flow(run, route.flow_file, last, flow_folders);
  }
  o.sequence = run.state.Peer(dest.ibbs).next_out;
  if (o.sequence > 1) {
    const std::string waiting =
        route.folder + "/" + PacketFileName(self, dest.ibbs, o.sequence - 1);
    if (access(waiting.c_str(), F_OK) == 0) {
      if (std::optional<Packet> packet = ReadBack(waiting, &o.waiting)) {
        Account(run, *packet);
        o.carried = std::move(packet->messages);
        o.replaces = true;
        --o.sequence;
      }
    }
  }
  o.name = PacketFileName(self, dest.ibbs, o.sequence);
  return o;
}

}  // namespace

// Each step is taken for every packet before the next one starts, so that folders and the
// state are flushed once for all the packets, not once a packet: the hub answers every node
// in one run, and its flushes were most of that run's time. Per packet the order stays as a
// stopped run needs it: placed, its messages marked sent, the state saved, then named in the
// flow file, which lets the mailer take it.
void Send(Run& run, Role& role) {
  std::set<std::string> flow_folders;  // of the flow files made, to be flushed
  // Every packet a stopped run left first, so that new serial numbers follow theirs.
  std::vector<Outgoing> going;
  std::vector<std::pair<const NodeEntry*, Route>> routes;
  std::vector<std::string> busy_files;
  for (const NodeEntry* dest : role.Destinations()) {
    routes.emplace_back(dest, RouteTo(run.config.outbound, run.DefaultZone(), *dest));
    // Only a folder the route may use: one behind a link it refuses is not looked into.
    if (!RefusedLinkOnRoute(routes.back().second))
      busy_files.push_back(routes.back().second.busy_file);
  }
  RemoveLeftoverBusyTemporaries(busy_files);
  BusyContent busy_content;
  for (auto& [dest, route] : routes) {
    try {
      if (std::optional<Outgoing> o =
              Prepare(run, *dest, std::move(route), busy_content, flow_folders))
        going.push_back(std::move(*o));
    } catch (const gramble::DoorFailure& e) {
      run.Refused(std::string(e.what()) + "; nothing goes to " + dest->ibbs + " this time");
    }
  }
  if (going.empty()) {
    for (const std::string& folder : flow_folders) SyncFolder(folder, run.sync);
    return;
  }

  LeagueState& state = run.state;
  const NodeEntry& self = run.Self();
  std::vector<gramble::WaitingMessage> marked;
  std::set<std::string> packet_folders;
  std::uint32_t serial = state.next_serial;
  const std::vector<gramble::WaitingMessage> own =
      gramble::MessagesLeaving(run.config.door_dir, self.bbs_name);
  // Packets are placed a few megabytes at a time, their flushes together.
  std::vector<FileToPlace> placing;
  std::size_t placing_bytes = 0;
  const auto place = [&] {
    PlaceFiles(placing, run.sync, [&](std::size_t i) {
      packet_folders.insert(placing[i].folder);
      run.Step("send:placed");
    });
    placing.clear();
    placing_bytes = 0;
  };
  for (Outgoing& o : going) {
    Packet p = role.Contents(*o.dest);
    p.from = self.ibbs;
    p.to = o.dest->ibbs;
    p.start = state.start;
    p.sequence = o.sequence;
    p.written_month = MonthOf(run.options.now);
    p.written_day = DayOf(run.options.now);
    p.messages = std::move(o.carried);
    std::vector<gramble::WaitingMessage> for_dest;
    for (const gramble::WaitingMessage& m : own) {
      const gramble::MessageRecord record = gramble::UnpackMessageRecord(m.bytes);
      if (!role.Carries(record, *o.dest)) continue;
      p.messages.push_back(
          {self.ibbs, serial++, static_cast<std::int32_t>(m.record_number), record});
      for_dest.push_back(m);
    }
    for (const QueuedMessage& q : state.queue) {
      if (q.to != o.dest->ibbs) continue;
      p.messages.push_back(q.message);
      o.queued.emplace_back(q.message.origin, q.message.serial);
    }
    if (!role.Needed(*o.dest, p, !p.messages.empty())) {
      o.dest = nullptr;
      continue;
    }
    std::string bytes = PackPacket(p);
    // The packet waiting already says all this: it stays as it is.
    if (o.replaces && bytes == o.waiting) {
      o.dest = nullptr;
      continue;
    }
    marked.insert(marked.end(), for_dest.begin(), for_dest.end());
    o.entries = EntryCount(p);
    o.messages = p.messages.size();
    run.Step("send:composed");
    // Noted now, saved with the state once every packet is placed.
    role.Sent(*o.dest, p);
    placing.push_back({o.route.folder, o.name, std::move(bytes)});
    placing_bytes += placing.back().bytes.size();
    if (placing_bytes >= kPlacedTogether) place();
  }
  place();
  const bool absorbed =
      std::any_of(going.begin(), going.end(), [](const Outgoing& o) { return o.replaces; });
  std::erase_if(going, [](const Outgoing& o) { return o.dest == nullptr; });
  if (going.empty()) {
    if (absorbed) SaveState(run.config.door_dir, state, run.sync);
    for (const std::string& folder : flow_folders) SyncFolder(folder, run.sync);
    return;
  }
  for (const std::string& folder : packet_folders) SyncFolder(folder, run.sync);
  if (!marked.empty()) gramble::MarkMessagesRead(run.config.door_dir, marked, run.sync);
  run.Step("send:marked");
  for (const Outgoing& o : going) {
    state.Peer(o.dest->ibbs).next_out = o.sequence + 1;
    std::erase_if(state.queue, [&](const QueuedMessage& q) {
      return std::find(o.queued.begin(), o.queued.end(),
                       std::make_pair(q.message.origin, q.message.serial)) != o.queued.end();
    });
  }
  state.next_serial = serial;
  SaveState(run.config.door_dir, state, run.sync);
  run.Step("send:saved");
  PutOffSync flows(run.sync);
  for (const Outgoing& o : going) {
    try {
      if (!o.route.flow_file.empty())
        Flow(flows, o.route.flow_file, o.route.folder + "/" + o.name, flow_folders);
    } catch (const gramble::DoorFailure& e) {
      // Placed and noted: the next run names it once the flow file can be written.
      run.Refused(std::string(e.what()) + "; " + o.name + " waits to be named");
    }
    run.Step("send:flowed");
  }
  try {
    flows.Flush();
  } catch (const gramble::DoorFailure& e) {
    run.Refused(std::string(e.what()) + "; the next run names its packets again");
  }
  for (const std::string& folder : flow_folders) SyncFolder(folder, run.sync);
  for (const Outgoing& o : going) {
    run.log.Line(std::string(o.replaces ? "replaced " : "sent ") + o.name + " to " + o.dest->ibbs +
                 ": " + std::to_string(o.entries) + " entries, " + std::to_string(o.messages) +
                 " messages");
  }
}

void SendRefusal(Run& run, const NodeEntry& dest, const std::string& reason) {
  const Route route = RouteTo(run.config.outbound, run.DefaultZone(), dest);
  std::error_code error;
  fs::create_directories(route.folder, error);
  const BusyLock busy(route.busy_file, run.clock, 10,
                      [&run](const std::string& line) { run.log.Line(line); });
  if (busy.Failed()) {
    run.refused = true;
    return;
  }
  if (!busy.Held()) {
    run.log.Line("the mailer is busy with " + dest.ibbs + "; its refusal goes next time");
    return;
  }
  Packet p;
  p.from = run.Self().ibbs;
  p.to = dest.ibbs;
  p.start = run.state.start;
  p.sequence = 0;
  p.kind = AnswerKind::kRefusal;
  p.written_month = MonthOf(run.options.now);
  p.written_day = DayOf(run.options.now);
  p.has_top_ten = true;
  p.top_ten = reason;
  const std::string name = PacketFileName(p.from, p.to, 0);
  PlaceFile(route.folder, name, PackPacket(p), run.sync);
  SyncFolder(route.folder, run.sync);
  std::set<std::string> flow_folders;
  if (!route.flow_file.empty()) Flow(run, route.flow_file, route.folder + "/" + name, flow_folders);
  for (const std::string& folder : flow_folders) SyncFolder(folder, run.sync);
  run.log.Line("answered " + dest.ibbs + " with a refusal: " + reason);
}

}  // namespace league
