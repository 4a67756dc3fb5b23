#include "league/league_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/link_rule.h"
#include "base/lock_file.h"
#include "league/hub_round.h"
#include "league/league_config.h"
#include "league/league_log.h"
#include "league/league_outside.h"
#include "league/league_state.h"
#include "league/node_file.h"
#include "league/node_round.h"
#include "league/receive.h"
#include "league/run.h"
#include "league/send.h"
#include "league/status.h"

namespace league {
namespace {

namespace fs = std::filesystem;

// One run at a time: a stopped run's journal put back, the state loaded, the role chosen (the
// one place the hub and a node part), then the command.
int Command(Run& run, const std::string& command, std::ostream& out) {
  const gramble::LockFileGuard one_run(run.config.door_dir + "/" + kRunLockName,
                                       gramble::LockFileGuard::Mode::kExclusive);
  if (gramble::RecoverExchangeJournal(run.config.door_dir, run.sync))
    run.log.Line(std::string("put back ") + gramble::kExchangeFileName +
                 " from a run that was stopped");
  // The league's own files are replaced whole by name: what another user left there in their
  // place stops the run before anything is changed.
  for (const char* name : {kStateFileName, kTableFileName}) {
    const std::string path = run.config.door_dir + "/" + name;
    if (const auto link = gramble::RefusedLinkAt(path))
      run.Fail(gramble::RefusedLinkText(*link) + "; nothing done");
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      run.Fail(path + " is not a regular file; nothing done");
  }
  auto state = LoadState(run.config.door_dir);
  if (!state) run.Fail(std::string(kStateFileName) + " is damaged");
  run.state = std::move(*state);
  // A new state numbers its packets from a start of its own, newer than any before.
  if (run.state.start == 0) run.state.start = NewStart(run.options.now);
  std::unique_ptr<Role> role;
  if (run.league.SelfIsHub()) {
    role = std::make_unique<HubRound>(run);
  } else {
    role = std::make_unique<NodeRound>(run);
  }
  if (command == "status") {
    Status(run, *role, out);
    return kExitDone;
  }
  if (command == "publish") return PublishNow(run, out);
  run.state.last_run_day = DayOf(run.options.now);
  run.state.last_run_time =
      run.options.now.hour * 10000 + run.options.now.minute * 100 + run.options.now.second;
  if (command == "receive" || command == "run") Receive(run, *role);
  if (command == "send" || command == "run") Send(run, *role);
  return run.refused ? kExitFailed : kExitDone;
}

bool IsFolder(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) &&
         access(path.c_str(), R_OK | W_OK | X_OK) == 0;
}

}  // namespace

int RunLeagueCommand(const std::string& config_path, const std::string& command,
                     const RunOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<Log> log;
  const auto set_up_error = [&](const std::string& line) {
    err << "gramble-league: " << LogText(line) << "\n";
    if (log) log->Line(line);
    return kExitSetUp;
  };
  const auto text = gramble::ReadWholeFile(config_path, 1 << 20);
  if (!text)
    return set_up_error("cannot read the configuration " + config_path + ": " +
                        std::strerror(errno));
  // Absolute, as the flow files name packets for a mailer that runs in a folder of its own.
  std::error_code absolute_error;
  const std::string base =
      fs::absolute(fs::path(config_path), absolute_error).parent_path().lexically_normal().string();
  ConfigResult parsed = ParseLeagueConfig(*text, base);
  if (!parsed.config) return set_up_error(config_path + ": " + parsed.error);
  LeagueConfig c = *parsed.config;
  if (IsFolder(c.door_dir)) log.emplace(c.log, options.now);
  if (command == "publish" && c.web_dir.empty() && c.bulletin_dir.empty())
    return set_up_error(config_path + ": publish needs web_dir or bulletin_dir");
  for (const auto& [what, path] :
       {std::pair{"door_dir", c.door_dir}, {"outbound", c.outbound}, {"inbound", c.inbound}}) {
    if (!IsFolder(path))
      return set_up_error(std::string(what) + " " + path + " is not a folder this program may use");
  }
  const auto nodes = gramble::ReadWholeFile(c.node_file, 1 << 20);
  if (!nodes)
    return set_up_error("cannot read the node file " + c.node_file + ": " + std::strerror(errno));
  NodeFileResult entries = ParseNodeFile(*nodes);
  if (!entries.error.empty()) return set_up_error(c.node_file + ": " + entries.error);
  LeagueResult league = LeagueOf(std::move(entries.entries), c.node);
  if (!league.league) return set_up_error(c.node_file + ": " + league.error);
  // A link refused anywhere in the run is logged, and the run does not end as done.
  bool link_refused = false;
  std::vector<std::string> refused_paths;
  const gramble::RefusedLinkNotice notice([&](const gramble::RefusedLink& link) {
    log->Line(gramble::RefusedLinkText(link));
    link_refused = true;
    refused_paths.push_back(link.path);
  });
  // The failure of an open that a refused link denied: that link's line already names it.
  const auto told_link = [&](const gramble::DoorFailure& e) {
    if (e.Number() != gramble::ErrorNumberFromErrno(EACCES)) return false;
    const std::string what = e.what();
    return std::any_of(refused_paths.begin(), refused_paths.end(), [&](const std::string& path) {
      return what.find(path + ":") != std::string::npos;
    });
  };
  // A log that cannot be written stops nothing, but the run says so and does not end as done.
  const auto told = [&](int status) {
    if (!log->Trouble().empty()) err << "gramble-league: " << LogText(log->Trouble()) << "\n";
    return status == kExitDone && (link_refused || !log->Trouble().empty()) ? kExitFailed : status;
  };
  try {
    Run run(c, std::move(*league.league), *nodes, options, *log);
    const int status = told(Command(run, command, out));
    if (run.outside_failure.empty()) return status;
    err << "gramble-league: " << LogText(run.outside_failure) << "\n";
    return kExitFailed;
  } catch (const SetUpError& e) {
    err << "gramble-league: " << LogText(e.line) << "\n";
    return told(kExitFailed);
  } catch (const gramble::DoorFailure& e) {
    err << "gramble-league: " << LogText(e.what()) << " (error " << e.Number() << ")\n";
    if (!told_link(e))
      log->Line(std::string(e.what()) + " (error " + std::to_string(e.Number()) + ")");
    return told(kExitFailed);
  } catch (const fs::filesystem_error& e) {
    err << "gramble-league: " << LogText(e.what()) << "\n";
    log->Line(e.what());
    return told(kExitFailed);
  }
}

}  // namespace league
