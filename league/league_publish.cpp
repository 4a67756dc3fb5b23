#include "league/league_publish.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/link_rule.h"
#include "base/replace_file.h"
#include "league/league_pages.h"

namespace league {
namespace {

constexpr int kPlaceWebFile = 2722;
constexpr int kPlaceBulletinFile = 2723;

struct OutsideFile {
  const char* name;
  std::string bytes;
};

bool IsWritableFolder(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

void WriteFolder(const char* key, const std::string& folder, const std::vector<OutsideFile>& files,
                 int place, PublishOutcome& outcome,
                 const std::function<void(const std::string&)>& log, gramble::FileSync* sync) {
  if (folder.empty()) return;
  if (!IsWritableFolder(folder)) {
    log(std::string(key) + " " + folder +
        " is not a folder this program may write; its files were not written");
    outcome.failed = true;
    return;
  }
  for (const OutsideFile& f : files) {
    const std::string path = folder + "/" + f.name;
    if (const auto link = gramble::RefusedLinkAt(path)) {
      log(gramble::RefusedLinkText(*link) + "; it was not written");
      outcome.failed = true;
      continue;
    }
    // One byte more than the new content tells a longer file from an equal one.
    const auto old = gramble::ReadWholeFile(path, f.bytes.size() + 1);
    if (old && *old == f.bytes) {
      ++outcome.unchanged;
      continue;
    }
    if (!old && errno != ENOENT && errno != EFBIG) {
      log("cannot write " + path + ": " +
          (errno == ESPIPE || errno == EISDIR ? std::string("it is not a regular file")
                                              : std::string(std::strerror(errno))));
      outcome.failed = true;
      continue;
    }
    try {
      if (sync != nullptr) {
        gramble::ReplaceFile(path, f.bytes, place, *sync);
      } else {
        gramble::ReplaceFile(path, f.bytes, place);
      }
      ++outcome.written;
      outcome.written_paths.push_back(path);
    } catch (const gramble::DoorFailure& e) {
      log(std::string(e.what()) + " (error " + std::to_string(e.Number()) + ")");
      outcome.failed = true;
    }
  }
}

}  // namespace

PublishOutcome WriteLeagueFiles(const LeagueView& view, const PublishFolders& folders,
                                const std::function<void(const std::string&)>& log,
                                gramble::FileSync* sync) {
  PublishOutcome outcome;
  if (!folders.web_dir.empty()) {
    WriteFolder("web_dir", folders.web_dir,
                {{kIndexPageName, IndexPage(view)}, {kFeedName, StandingsFeed(view)}},
                kPlaceWebFile, outcome, log, sync);
  }
  if (!folders.bulletin_dir.empty()) {
    WriteFolder("bulletin_dir", folders.bulletin_dir,
                {{kAnsiBulletinName, AnsiLeagueBulletin(view)},
                 {kPlainBulletinName, PlainLeagueBulletin(view)}},
                kPlaceBulletinFile, outcome, log, sync);
  }
  return outcome;
}

}  // namespace league
