// gramble-league: carries the door's inter-BBS exchange and messages between the BBSes of a
// league, as packets that a Binkley-style mailer carries.
#include <cstring>
#include <iostream>
#include <string>

#include "gramble_version.h"
#include "league/league_run.h"

namespace {

constexpr char kUsage[] =
    "Usage: gramble-league CONFIG send|receive|run|status|publish\n"
    "       gramble-league --help | --version\n"
    "  send     write this BBS's packets into the mailer's outbound\n"
    "  receive  take the packets the mailer left in the inbound\n"
    "  run      receive, then send (for cron or the mailer's after-session hook)\n"
    "  status   this BBS's part in the league, packets waiting, nodes last heard from\n"
    "  publish  write the web page, feed and bulletins now (web_dir, bulletin_dir)\n";

// What is wrong with the command line, as typed; empty when it asks for a command.
std::string WrongUsage(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') return std::string("unknown option ") + argv[i];
  }
  if (argc < 3) return argc == 1 ? "" : "a command is missing after the configuration file";
  if (argc > 3) return std::string("one command only, not also '") + argv[3] + "'";
  const std::string command = argv[2];
  if (command != "send" && command != "receive" && command != "run" && command != "status" &&
      command != "publish") {
    return "unknown command '" + command + "'";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kUsage << '\n' << kGrambleBugReports << '\n';
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "gramble-league " << kGrambleVersion << '\n' << kGrambleLicence << '\n';
    return 0;
  }
  const std::string wrong = WrongUsage(argc, argv);
  if (argc != 3 || !wrong.empty()) {
    if (!wrong.empty()) std::cerr << "gramble-league: " << wrong << '\n';
    std::cerr << kUsage;
    return league::kExitSetUp;
  }
  const std::string command = argv[2];
  // The one real clock: the run's time and its waits.
  gramble::SystemClock clock;
  return league::RunLeagueCommand(
      argv[1], command, {.now = clock.Now(), .clock = &clock, .step = {}}, std::cout, std::cerr);
}
