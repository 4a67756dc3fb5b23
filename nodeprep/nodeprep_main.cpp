// NODEPREP: asks the sysop about the nodes and hubs of the inter-BBS network and writes their
// descriptions to IBBSNODE.HUB for the network's mail-processing software.
//
// Exit status: 0 when the file was written (or --help, --version); 1 when the sysop aborted;
// 2 when standard input ended early, the file could not be created or the command line is
// wrong. Only status 0 has touched the file.
#include <iostream>
#include <string>
#include <vector>

#include "gramble_version.h"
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

constexpr char kUsage[] =
    "Usage: nodeprep\n"
    "       nodeprep --help | --version\n"
    "Asks, at this terminal, for the directory and then for each BBS of the inter-BBS\n"
    "league, and writes IBBSNODE.HUB there. \"!\" at any question aborts.\n"
    "See nodeprep(6).\n"
    "\n"
    "Exit status: 0 written, 1 aborted, 2 input ended, the directory unusable or a\n"
    "wrong command line.\n";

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

int main(int argc, char** argv) {
  const std::string word = argc > 1 ? argv[1] : "";
  if (argc == 2 && (word == "--help" || word == "-h")) {
    std::cout << nodeprep::kUsage << '\n' << kGrambleBugReports << '\n';
    return nodeprep::kExitCreated;
  }
  if (argc == 2 && (word == "--version" || word == "-V")) {
    std::cout << "nodeprep " << kGrambleVersion << '\n' << kGrambleLicence << '\n';
    return nodeprep::kExitCreated;
  }
  if (argc > 1) {
    std::cerr << "nodeprep: " << (word.rfind('-', 0) == 0 ? "unknown option " : "unexpected word ")
              << word << '\n'
              << nodeprep::kUsage;
    return nodeprep::kExitFailed;
  }
  nodeprep::Outcome outcome;
  {
    nodeprep::Screen screen(std::cin, std::cout);
    nodeprep::TerminalGuard guard(screen);
    outcome = nodeprep::RunUntilStopped(screen);
  }
  if (!outcome.complaint.empty()) std::cerr << "nodeprep: " << outcome.complaint << '\n';
  return outcome.exit_status;
}
