// The one rule for a symbolic link where the door or the league writes. Their folders may be ones
// that other users can write to (a BBS's shared door folder, a mailer's inbound), and a link
// planted there would turn a write of ours into a write of whatever the link names: a player
// record or a log line written, as the door's user or as root, into someone else's file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace gramble {

// A link is followed only when it cannot have been planted by another user: its owner is this
// process's effective user, root, or the owner of the folder that holds it (who could replace
// the file anyway). The kernel's protected_symlinks applies the same rule in sticky shared
// folders; here it holds in every folder written to.
bool MayFollowLink(uid_t link_owner, uid_t folder_owner);

// A link that MayFollowLink refused: its path and its owner.
struct RefusedLink {
  std::string path;
  uid_t owner = 0;
};

// What a writer opens for path: the links at its last component followed, each only as
// MayFollowLink allows (the folders on the way are taken as the system finds them), up to the
// first name that is not a link or is not there yet. nullopt with errno set when none may be
// opened: EACCES for a refused link, after telling the installed RefusedLinkNotice; ELOOP for too
// many links. The name returned may still become a link before the open, so open it with
// O_NOFOLLOW (OpenFileForWriting does).
std::optional<std::string> FollowLinksForWriting(const std::string& path);

// The link on path's way that MayFollowLink refuses, if there is one. For a writer that goes on
// without the file: it tells a refused link (already reported) from a file it may not open.
std::optional<RefusedLink> RefusedLinkAt(const std::string& path);

// The line that reports a refused link: its path, its owner, and that it is not followed.
std::string RefusedLinkText(const RefusedLink& link);

// While it lives, every refused link is given to tell once (a session's error log, the league's
// log); the previous receiver comes back when it goes. A refusal met while tell itself runs
// (the log is such a link) is not told again. Without one, nothing is told.
class RefusedLinkNotice {
 public:
  explicit RefusedLinkNotice(std::function<void(const RefusedLink&)> tell);
  ~RefusedLinkNotice();
  RefusedLinkNotice(const RefusedLinkNotice&) = delete;
  RefusedLinkNotice& operator=(const RefusedLinkNotice&) = delete;

 private:
  std::function<void(const RefusedLink&)> previous_;
};

}  // namespace gramble
