#include "league/outbound.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/file_writes.h"
#include "base/link_rule.h"
#include "base/local_time.h"
#include "base/unique_fd.h"

namespace league {
namespace {

constexpr int kPlaceOutbound = 2701;

std::string Hex(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// A busy file older than this that names no process is taken to be left by a kill: a mailer
// writes its number at once and touches the file while its session lasts.
constexpr std::int64_t kNamelessBusySeconds = 60;

// What a busy file found in place says.
enum class Holder {
  kGone,      // no busy file any more: try again at once
  kEnded,     // the process it names has ended
  kNameless,  // it names no process, and is old enough to have been left by a kill
  kLive,      // a live mailer or run holds it, or it may still
};

Holder HolderOf(const std::string& path, gramble::Clock& clock) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Holder::kGone : Holder::kLive;
  if (const auto text = gramble::ReadWholeFile(path, 64)) {
    const long pid = std::strtol(text->c_str(), nullptr, 10);
    if (pid > 0) {
      return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH ? Holder::kEnded
                                                                     : Holder::kLive;
    }
  }
  const std::int64_t age =
      gramble::EpochSeconds(clock.Now()) - static_cast<std::int64_t>(st.st_mtime);
  return age > kNamelessBusySeconds ? Holder::kNameless : Holder::kLive;
}

// The name this process writes its busy file under before it links it into place: hidden, and
// not a name a mailer reads.
std::string TemporaryOf(const std::string& busy, pid_t pid) {
  const std::filesystem::path p(busy);
  return (p.parent_path() / ("." + p.filename().string() + "." + std::to_string(pid))).string();
}

// Writes the busy file's content under its temporary name; false with errno set if it cannot.
bool WriteTemporary(const std::string& temp, std::string_view content) {
  unlink(temp.c_str());
  gramble::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.Get() < 0) return false;
  const ssize_t written = write(fd.Get(), content.data(), content.size());
  if (written != static_cast<ssize_t>(content.size())) {
    const int error = written < 0 ? errno : EIO;
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  return true;
}

}  // namespace

void RemoveLeftoverBusyTemporaries(const std::vector<std::string>& busy_files) {
  std::map<std::filesystem::path, std::set<std::string>> by_folder;  // busy files' names
  for (const std::string& busy : busy_files) {
    const std::filesystem::path p(busy);
    by_folder[p.parent_path()].insert(p.filename().string());
  }
  for (const auto& [folder, names] : by_folder) {
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
      // ".NAME.PID": a temporary of busy file NAME, made by process PID.
      const std::string name = e.path().filename();
      const auto dot = name.rfind('.');
      if (name.size() < 2 || name[0] != '.' || dot == std::string::npos || dot < 2 ||
          dot + 1 == name.size() || !names.contains(name.substr(1, dot - 1)))
        continue;
      const std::string digits = name.substr(dot + 1);
      if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const long pid = std::strtol(digits.c_str(), nullptr, 10);
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        unlink(e.path().c_str());
    }
  }
}

Route RouteTo(const std::string& outbound, int default_zone, const NodeEntry& entry) {
  if (!entry.front_end_mailer || !entry.address) {
    const std::string folder = outbound + "/" + entry.ibbs;
    return {folder, "", folder + "/" + entry.ibbs + ".bsy", {folder}};
  }
  const FtnAddress& a = *entry.address;
  std::vector<std::string> made;
  std::string folder = outbound;
  if (a.zone != default_zone) {
    folder += "." + Hex(a.zone, 3);
    made.push_back(folder);
  }
  std::string base = Hex(a.net, 4) + Hex(a.node, 4);
  if (a.point != 0) {
    folder += "/" + base + ".pnt";
    made.push_back(folder);
    base = Hex(a.point, 8);
  }
  const char* flavour = entry.hold ? ".hlo" : entry.crash ? ".clo" : ".flo";
  return {folder, folder + "/" + base + flavour, folder + "/" + base + ".bsy", std::move(made)};
}

std::optional<gramble::RefusedLink> RefusedLinkOnRoute(const Route& route) {
  for (const std::string& folder : route.made_folders) {
    if (auto refused = gramble::RefusedLinkAt(folder)) return refused;
  }
  return std::nullopt;
}

BusyContent::~BusyContent() {
  for (const auto& [folder, temp] : temporaries_) unlink(temp.c_str());
}

const std::string* BusyContent::For(const std::string& busy) {
  const std::string folder = std::filesystem::path(busy).parent_path();
  if (const auto found = temporaries_.find(folder); found != temporaries_.end())
    return &found->second;
  // Named as the first busy file's own would be, so that a kill leaves what a sweep finds.
  const std::string temp = TemporaryOf(busy, getpid());
  if (!WriteTemporary(temp, std::to_string(getpid()) + "\n")) return nullptr;
  return &temporaries_.emplace(folder, temp).first->second;
}

BusyLock::BusyLock(std::string path, gramble::Clock& clock, int wait_seconds, LogLine log,
                   const std::function<void(const std::string&)>& step, BusyContent* shared)
    : path_(std::move(path)) {
  const auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
  std::string own;
  const std::string* made = nullptr;
  if (shared != nullptr) {
    made = shared->For(path_);
  } else {
    RemoveLeftoverBusyTemporaries({path_});
    own = TemporaryOf(path_, getpid());
    if (WriteTemporary(own, std::to_string(getpid()) + "\n")) made = &own;
  }
  if (made == nullptr) {
    say("cannot write " + (own.empty() ? TemporaryOf(path_, getpid()) : own) + ": " +
        std::strerror(errno));
    failed_ = true;
    return;
  }
  const std::string& temp = *made;
  if (step) step("busy:written");
  const std::int64_t until = clock.MonotonicMs() + std::int64_t{wait_seconds} * 1000;
  while (true) {
    if (link(temp.c_str(), path_.c_str()) == 0) {
      held_ = true;
      break;
    }
    if (errno != EEXIST) {
      say("cannot make " + path_ + ": " + std::strerror(errno));
      failed_ = true;
      break;
    }
    // Another user's link there is no mailer's: neither waited for nor taken over.
    if (const auto refused = gramble::RefusedLinkAt(path_)) {
      say(gramble::RefusedLinkText(*refused) + "; this route is put off this run");
      failed_ = true;
      break;
    }
    const Holder holder = HolderOf(path_, clock);
    if (holder == Holder::kGone) continue;
    if (holder != Holder::kLive) {
      if (unlink(path_.c_str()) != 0 && errno != ENOENT) {
        say("cannot remove " + path_ + ", which no process holds: " + std::strerror(errno));
        failed_ = true;
        break;
      }
      if (holder == Holder::kNameless)
        say("took over " + path_ + ", which names no process and is over a minute old");
      continue;
    }
    const std::int64_t now = clock.MonotonicMs();
    if (now >= until) break;
    clock.WaitReadable({}, static_cast<int>(std::min<std::int64_t>(100, until - now)));
  }
  if (shared == nullptr) unlink(temp.c_str());
}

BusyLock::~BusyLock() {
  if (held_) unlink(path_.c_str());
}

void SyncFolder(const std::string& folder, gramble::FileSync& sync) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) gramble::ThrowErrno(errno, kPlaceOutbound, "cannot open " + folder);
  const int result = sync.SyncAll(fd);
  const int error = errno;
  close(fd);
  if (result != 0 && error != EINVAL)
    gramble::ThrowErrno(error, kPlaceOutbound, "cannot flush " + folder);
}

void PlaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
               gramble::FileSync& sync) {
  PlaceFiles({{folder, name, std::string(bytes)}}, sync, {});
}

void PlaceFiles(const std::vector<FileToPlace>& files, gramble::FileSync& sync,
                const std::function<void(std::size_t)>& placed) {
  const auto temp_of = [](const FileToPlace& f) { return f.folder + "/." + f.name + ".tmp"; };
  std::vector<gramble::UniqueFd> written;
  written.reserve(files.size());
  for (const FileToPlace& f : files) {
    std::error_code error;
    std::filesystem::create_directories(f.folder, error);
    if (error) gramble::ThrowErrno(error.value(), kPlaceOutbound, "cannot make " + f.folder);
    const std::string temp = temp_of(f);
    unlink(temp.c_str());
    gramble::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.Get() < 0) gramble::ThrowErrno(errno, kPlaceOutbound, "cannot write " + temp);
    gramble::WriteAllBytes(fd.Get(), f.bytes, kPlaceOutbound, temp);
    // Under way while the next ones are written: the flushes below then mostly find it done.
    sync.StartWriteback(fd.Get());
    written.push_back(std::move(fd));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string temp = temp_of(files[i]);
    gramble::SyncFile(written[i].Get(), kPlaceOutbound, temp, sync);
    gramble::CloseFile(std::move(written[i]), kPlaceOutbound, temp);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string temp = temp_of(files[i]);
    const std::string target = files[i].folder + "/" + files[i].name;
    if (rename(temp.c_str(), target.c_str()) != 0) {
      const int e = errno;
      unlink(temp.c_str());
      gramble::ThrowErrno(e, kPlaceOutbound, "cannot rename " + temp);
    }
    if (placed) placed(i);
  }
}

bool AddToFlowFile(const std::string& flow_file, const std::string& path, gramble::FileSync& sync) {
  const std::string line = "^" + path;
  // Read and opened without waiting, and only as a regular file: a FIFO put there would hold
  // the run, and with it the league's lock, for ever.
  const auto refused = [&](int error) {
    if (error == ESPIPE || error == ENXIO || error == EISDIR) {
      throw gramble::DoorFailure(gramble::kErrPathFileAccess, kPlaceOutbound,
                                 "cannot write " + flow_file + ": not a regular file");
    }
    gramble::ThrowErrno(error, kPlaceOutbound, "cannot write " + flow_file);
  };
  if (const auto link = gramble::RefusedLinkAt(flow_file)) {
    throw gramble::DoorFailure(gramble::kErrPermissionDenied, kPlaceOutbound,
                               gramble::RefusedLinkText(*link));
  }
  bool absent = false;
  if (const auto old = gramble::ReadWholeFile(flow_file)) {
    for (const std::string& l : gramble::SplitTextLines(*old)) {
      if (l == line) return false;
    }
  } else if (errno != ENOENT) {
    refused(errno);
  } else {
    absent = true;
  }
  // Made only when it is not there: the mailer removes it once it has sent what it names, and
  // may make it again meanwhile.
  bool made = false;
  gramble::UniqueFd fd;
  const auto create = [&] {
    fd = gramble::UniqueFd(
        gramble::OpenFileForWriting(flow_file, O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0644));
    made = fd.Get() >= 0;
  };
  const auto append = [&] {
    fd = gramble::UniqueFd(gramble::OpenFileForWriting(flow_file, O_WRONLY | O_APPEND));
  };
  if (absent) {
    create();
    if (fd.Get() < 0 && errno == EEXIST) append();
  } else {
    append();
    if (fd.Get() < 0 && errno == ENOENT) create();
  }
  if (fd.Get() < 0) refused(errno);
  gramble::WriteAllBytes(fd.Get(), line + "\n", kPlaceOutbound, flow_file);
  gramble::SyncFile(fd.Get(), kPlaceOutbound, flow_file, sync);
  gramble::CloseFile(std::move(fd), kPlaceOutbound, flow_file);
  return made;
}

}  // namespace league
