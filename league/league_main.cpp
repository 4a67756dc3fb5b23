// gramble-league: carries the door's inter-BBS exchange and messages between the BBSes of a
// league, as packets that a Binkley-style mailer carries.
#include <cstring>
#include <iostream>
#include <string>

#include "league/league_run.h"

namespace {

constexpr char kUsage[] =
    "usage: gramble-league CONFIG send|receive|run|status|publish\n"
    "       gramble-league --help | --version\n"
    "  send     write this BBS's packets into the mailer's outbound\n"
    "  receive  take the packets the mailer left in the inbound\n"
    "  run      receive, then send (for cron or the mailer's after-session hook)\n"
    "  status   this BBS's part in the league, packets waiting, nodes last heard from\n"
    "  publish  write the web page, its feed and the bulletins now (web_dir, bulletin_dir)\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "gramble-league 1.0\n";
    return 0;
  }
  const std::string command = argc == 3 ? argv[2] : "";
  if (command != "send" && command != "receive" && command != "run" && command != "status" &&
      command != "publish") {
    std::cerr << kUsage;
    return league::kExitSetUp;
  }
  // The one real clock: the run's time and its waits.
  gramble::SystemClock clock;
  return league::RunLeagueCommand(
      argv[1], command, {.now = clock.Now(), .clock = &clock, .step = {}}, std::cout, std::cerr);
}
