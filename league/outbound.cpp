#include "league/outbound.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/file_writes.h"
#include "base/unique_fd.h"

namespace league {
namespace {

constexpr int kPlaceOutbound = 2701;

std::string Hex(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// A busy file whose writer is no longer running.
bool IsStale(const std::string& path) {
  const auto text = gramble::ReadWholeFile(path, 64);
  if (!text) return false;
  const long pid = std::strtol(text->c_str(), nullptr, 10);
  if (pid <= 0) {
    // A mailer that writes no number: stale only once it is an hour old.
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    return !error &&
           std::filesystem::file_time_type::clock::now() - written > std::chrono::hours(1);
  }
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

Route RouteTo(const std::string& outbound, int default_zone, const NodeEntry& entry) {
  if (!entry.front_end_mailer || !entry.address) {
    const std::string folder = outbound + "/" + entry.ibbs;
    return {folder, "", folder + "/" + entry.ibbs + ".bsy"};
  }
  const FtnAddress& a = *entry.address;
  std::string folder = a.zone == default_zone ? outbound : outbound + "." + Hex(a.zone, 3);
  std::string base = Hex(a.net, 4) + Hex(a.node, 4);
  if (a.point != 0) {
    folder += "/" + base + ".pnt";
    base = Hex(a.point, 8);
  }
  const char* flavour = entry.hold ? ".hlo" : entry.crash ? ".clo" : ".flo";
  return {folder, folder + "/" + base + flavour, folder + "/" + base + ".bsy"};
}

BusyLock::BusyLock(std::string path, gramble::Clock& clock, int wait_seconds)
    : path_(std::move(path)) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
  const std::int64_t until = clock.MonotonicMs() + std::int64_t{wait_seconds} * 1000;
  while (true) {
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const std::string pid = std::to_string(getpid()) + "\n";
      if (write(fd, pid.data(), pid.size()) < 0) {
        // The number is for others to find stale files by; the lock holds without it.
      }
      close(fd);
      held_ = true;
      return;
    }
    if (errno != EEXIST) return;
    if (IsStale(path_)) {
      unlink(path_.c_str());
      continue;
    }
    const std::int64_t now = clock.MonotonicMs();
    if (now >= until) return;
    clock.WaitReadable({}, static_cast<int>(std::min<std::int64_t>(100, until - now)));
  }
}

BusyLock::~BusyLock() {
  if (held_) unlink(path_.c_str());
}

void SyncFolder(const std::string& folder, gramble::FileSync& sync) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) gramble::ThrowErrno(errno, kPlaceOutbound, "cannot open " + folder);
  const int result = sync.SyncAll(fd);
  const int error = errno;
  close(fd);
  if (result != 0 && error != EINVAL)
    gramble::ThrowErrno(error, kPlaceOutbound, "cannot flush " + folder);
}

void PlaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
               gramble::FileSync& sync) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) gramble::ThrowErrno(error.value(), kPlaceOutbound, "cannot make " + folder);
  const std::string temp = folder + "/." + name + ".tmp";
  const std::string target = folder + "/" + name;
  unlink(temp.c_str());
  gramble::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.Get() < 0) gramble::ThrowErrno(errno, kPlaceOutbound, "cannot write " + temp);
  gramble::WriteAllBytes(fd.Get(), bytes, kPlaceOutbound, temp);
  gramble::SyncFile(fd.Get(), kPlaceOutbound, temp, sync);
  gramble::CloseFile(std::move(fd), kPlaceOutbound, temp);
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    unlink(temp.c_str());
    gramble::ThrowErrno(e, kPlaceOutbound, "cannot rename " + temp);
  }
}

bool AddToFlowFile(const std::string& flow_file, const std::string& path, gramble::FileSync& sync) {
  const std::string line = "^" + path;
  if (const auto old = gramble::ReadWholeFile(flow_file)) {
    for (const std::string& l : gramble::SplitTextLines(*old)) {
      if (l == line) return false;
    }
  }
  // Made only when it is not there (the mailer removes it once it has sent what it names).
  bool made = false;
  gramble::UniqueFd fd(open(flow_file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (fd.Get() < 0 && errno == ENOENT) {
    fd =
        gramble::UniqueFd(open(flow_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    made = true;
  }
  if (fd.Get() < 0) gramble::ThrowErrno(errno, kPlaceOutbound, "cannot write " + flow_file);
  gramble::WriteAllBytes(fd.Get(), line + "\n", kPlaceOutbound, flow_file);
  gramble::SyncFile(fd.Get(), kPlaceOutbound, flow_file, sync);
  gramble::CloseFile(std::move(fd), kPlaceOutbound, flow_file);
  return made;
}

}  // namespace league
