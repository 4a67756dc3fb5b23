#include "base/link_rule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "base/unique_fd.h"

namespace gramble {
namespace {

// As many links as the system itself follows on one path.
constexpr int kMostLinks = 40;

std::function<void(const RefusedLink&)>& Receiver() {
  static std::function<void(const RefusedLink&)> tell;
  return tell;
}

void Tell(const RefusedLink& link) {
  static bool telling = false;
  if (telling || !Receiver()) return;
  telling = true;
  try {
    Receiver()(link);
  } catch (...) {
    telling = false;
    throw;
  }
  telling = false;
}

// One step of the walk: what is at path.
struct Step {
  enum Kind { kNotALink, kFollow, kRefused } kind;
  std::string next;  // kFollow: the link's target, as a path from here
  uid_t owner = 0;   // kRefused: the link's owner
};

Step Look(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {Step::kNotALink, {}};
  const UniqueFd dir_fd(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // No such folder: the open that follows fails as it would have.
  if (dir_fd.Get() < 0) return {Step::kNotALink, {}};
  // The link itself, held, so that its owner and its target are read from one and the same link.
  const UniqueFd link_fd(openat(dir_fd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat link {};
  if (link_fd.Get() < 0 || fstat(link_fd.Get(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    return {Step::kNotALink, {}};
  }
  struct stat folder {};
  if (fstat(dir_fd.Get(), &folder) != 0 || !MayFollowLink(link.st_uid, folder.st_uid)) {
    return {Step::kRefused, {}, link.st_uid};
  }
  char target[PATH_MAX];
  const ssize_t length = readlinkat(link_fd.Get(), "", target, sizeof target - 1);
  if (length <= 0) return {Step::kNotALink, {}};
  std::string next(target, static_cast<std::size_t>(length));
  if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
  return {Step::kFollow, std::move(next)};
}

// Walks path's links as far as the rule lets it: the last name reached, or the refused link.
struct Walk {
  std::string reached;
  std::optional<RefusedLink> refused;
  bool too_many = false;
};

Walk WalkLinks(const std::string& path) {
  std::string current = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    Step step = Look(current);
    switch (step.kind) {
      case Step::kNotALink:
        return {current, std::nullopt};
      case Step::kRefused:
        return {current, RefusedLink{current, step.owner}};
      case Step::kFollow:
        current = std::move(step.next);
        break;
    }
  }
  return {current, std::nullopt, true};
}

}  // namespace

bool MayFollowLink(uid_t link_owner, uid_t folder_owner) {
  return link_owner == geteuid() || link_owner == 0 || link_owner == folder_owner;
}

std::optional<std::string> FollowLinksForWriting(const std::string& path) {
  Walk walk = WalkLinks(path);
  if (walk.refused) {
    Tell(*walk.refused);
    errno = EACCES;
    return std::nullopt;
  }
  if (walk.too_many) {
    errno = ELOOP;
    return std::nullopt;
  }
  return std::move(walk.reached);
}

std::optional<RefusedLink> RefusedLinkAt(const std::string& path) {
  return WalkLinks(path).refused;
}

std::string RefusedLinkText(const RefusedLink& link) {
  return link.path + " is a symbolic link of user " + std::to_string(link.owner) + ", not followed";
}

RefusedLinkNotice::RefusedLinkNotice(std::function<void(const RefusedLink&)> tell)
    : previous_(std::exchange(Receiver(), std::move(tell))) {}

RefusedLinkNotice::~RefusedLinkNotice() { Receiver() = std::move(previous_); }

}  // namespace gramble
