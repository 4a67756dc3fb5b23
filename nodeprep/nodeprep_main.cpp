// NODEPREP: asks the sysop about the nodes and hubs of the inter-BBS network and writes their
// descriptions to IBBSNODE.HUB for the network's mail-processing software.
//
// Exit status: 0 when the file was written; 1 when the sysop aborted; 2 when standard input
// ended early or the file could not be created. Only status 0 has touched the file.
#include <iostream>
#include <string>
#include <vector>

#include "nodeprep/dialogue.h"
#include "nodeprep/hub_entry.h"
#include "nodeprep/hub_file.h"
#include "nodeprep/screen.h"
#include "nodeprep/terminal_guard.h"

namespace nodeprep {
namespace {

constexpr int kExitCreated = 0;
constexpr int kExitAborted = 1;
constexpr int kExitFailed = 2;

constexpr int kNoticeRow = 20;
constexpr int kLimitRow = 18;

struct Outcome {
  int exit_status;
  std::string complaint;  // for standard error, once the screen is put back
};

Outcome Fail(Screen& screen, const FileError& error) {
  ShowNotice(screen, kNoticeRow, " IBBSNODE.HUB Not Created: " + error.Reason() + " ");
  return {kExitFailed, "cannot create " + error.path + ": " + error.Reason()};
}

Outcome Run(Screen& screen) {
  ShowTitle(screen);
  const std::string path = AskDirectory(screen);
  if (auto error = ProbeHubFile(path)) return Fail(screen, *error);

  std::vector<HubEntry> entries;
  do {
    if (entries.size() == kMaxEntries) {
      ShowNotice(screen, kLimitRow,
                 " IBBSNODE.HUB Holds At Most " + std::to_string(kMaxEntries) + " Entries ");
      break;
    }
    entries.push_back(AskEntry(screen, entries));
  } while (AskAnotherEntry(screen));

  if (auto error = WriteHubFile(path, entries)) return Fail(screen, *error);
  ShowNotice(screen, kNoticeRow, " IBBSNODE.HUB Created ");
  return {kExitCreated, ""};
}

Outcome RunUntilStopped(Screen& screen) {
  try {
    return Run(screen);
  } catch (const Stopped& stopped) {
    if (stopped.reason() == StopReason::kAborted) return {kExitAborted, ""};
    return {kExitFailed, "input ended; IBBSNODE.HUB not written"};
  }
}

}  // namespace
}  // namespace nodeprep

int main() {
  nodeprep::Outcome outcome;
  {
    nodeprep::Screen screen(std::cin, std::cout);
    nodeprep::TerminalGuard guard(screen);
    outcome = nodeprep::RunUntilStopped(screen);
  }
  if (!outcome.complaint.empty()) std::cerr << "nodeprep: " << outcome.complaint << '\n';
  return outcome.exit_status;
}
