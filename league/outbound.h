// The mailer's side: the Binkley-style outbound. A packet for a BBS with a mailer lies in the
// outbound folder of its zone (the default zone's folder itself, another zone's the folder with
// ".zzz" after it, a point's a ".pnt" folder below) and is named in the flow file of its
// address, NNNNnnnn.flo (.hlo on hold, .clo crash), with "^" before its path so that the mailer
// deletes it once sent. While a flow file changes, the address's NNNNnnnn.bsy is held, as
// mailers do. A BBS without a mailer gets its packets in a folder of its own (named by its IBBS
// number) under the outbound, for the sysop to carry.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/file_sync.h"
#include "base/link_rule.h"
#include "league/node_file.h"

namespace league {

struct Route {
  std::string folder;     // where the packet file goes
  std::string flow_file;  // empty for a BBS without a mailer
  std::string busy_file;  // held while the folder and the flow file change
  // The folders of the route that are not the outbound itself (another zone's, a point's, a BBS
  // without a mailer's), outermost first: made by whoever came first, the mailer or the league.
  std::vector<std::string> made_folders;
};
Route RouteTo(const std::string& outbound, int default_zone, const NodeEntry& entry);

// The first of the route's own folders that is a symbolic link the link rule does not follow:
// another user could have put it there to send the league's writes elsewhere.
std::optional<gramble::RefusedLink> RefusedLinkOnRoute(const Route& route);

// This process's number, written once in each folder under a temporary name, for every busy file
// a run holds there at once to be linked from: one file made for all of a run's locks, not one a
// lock. The temporaries go with it.
class BusyContent {
 public:
  BusyContent() = default;
  ~BusyContent();
  BusyContent(const BusyContent&) = delete;
  BusyContent& operator=(const BusyContent&) = delete;
  // The temporary of busy's folder, written when first asked for; nullptr with errno set when it
  // cannot be written.
  const std::string* For(const std::string& busy);

 private:
  std::map<std::string, std::string> temporaries_;  // by folder
};

// Holds a route's busy file: made whole with this process's number in it under a name of its
// own, then linked into place (a link fails where the name is taken), so that no kill can leave
// an empty one. One whose process is gone is taken over; so is one that names no process (empty,
// or unreadable) once it is more than a minute old on the clock, with a line in the log. Another
// user's link in its place is named in the log and left alone, and the lock fails. Held() is
// false when a live mailer or run holds it.
class BusyLock {
 public:
  using LogLine = std::function<void(const std::string&)>;
  // Waits for a busy file of the mailer's on the clock, at most wait_seconds. step, when set, is
  // called with "busy:written" once the content is written and before it is linked into place.
  // With shared, the content is linked from its temporary of the folder, and the caller has
  // swept the folder (RemoveLeftoverBusyTemporaries) in this run already.
  BusyLock(std::string path, gramble::Clock& clock, int wait_seconds = 10, LogLine log = {},
           const std::function<void(const std::string&)>& step = {}, BusyContent* shared = nullptr);
  ~BusyLock();
  BusyLock(const BusyLock&) = delete;
  BusyLock& operator=(const BusyLock&) = delete;
  bool Held() const { return held_; }
  // Not held for another reason than a holder: what stood in the way is in the log already.
  bool Failed() const { return failed_; }

 private:
  std::string path_;
  bool held_ = false;
  bool failed_ = false;
};

// Removes the temporaries that runs killed before their link left of these busy files, with one
// look at each folder: a lock sweeps its own otherwise, and a run that holds a lock for every
// node of a folder would read that folder once a node.
void RemoveLeftoverBusyTemporaries(const std::vector<std::string>& busy_files);

// Writes bytes to folder/name through a temporary name, flushed, then renamed: the file is
// either whole at its name or not there. The rename is on the disk once the folder is flushed
// (SyncFolder), which the caller does once for all the files it places there. Every flush goes
// through sync. Throws DoorFailure.
void PlaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
               gramble::FileSync& sync);

// Several files placed as PlaceFile places one, their flushes taken together: each written under
// its temporary name, then each flushed, then each renamed, placed(i) called once file i is at its
// name. A disk takes the flushes of files written together at a fraction of their cost one by one.
struct FileToPlace {
  std::string folder;
  std::string name;
  std::string bytes;
};
void PlaceFiles(const std::vector<FileToPlace>& files, gramble::FileSync& sync,
                const std::function<void(std::size_t)>& placed);

// Names path in the flow file (once), "^" before it, and flushes the flow file. True when it
// made the flow file: its folder is then the caller's to flush.
bool AddToFlowFile(const std::string& flow_file, const std::string& path, gramble::FileSync& sync);

// Flushes a folder, so that a rename or a removal in it is on the disk.
void SyncFolder(const std::string& folder, gramble::FileSync& sync);

}  // namespace league
