// The session's side of the watch: what a listing says about this node, and the listener
// started once the node number is known.
#include <string>

#include "base/text.h"
#include "doorkit/console/local_console.h"
#include "doorkit/console/watch_listener.h"
#include "doorkit/session.h"
#include "doorkit/sysop_screen.h"

namespace gramble {

std::unique_ptr<TerminalSource> ListenForWatcher(Kit& kit) {
  const int node = kit.caller.NodeNumber;
  auto describe = [&kit, node] {
    UpdateKitClock(kit);
    const int start = kit.clock.DoorStartMinute % 1440;
    return NodeSummary{.Node = node,
                       .Caller = kit.caller.FullName,
                       .MinutesLeft = kit.caller.TimeLeft,
                       .Since = TwoDigits(start / 60) + ":" + TwoDigits(start % 60)};
  };
  std::string why;
  std::unique_ptr<TerminalSource> listener =
      ListenForWatchers(WatchSocketName(node), describe, why, kit.clock);
  if (!listener) {
    AppendErrorLogNotice(kit, "node " + std::to_string(node) + " cannot be watched: " + why);
    return nullptr;
  }
  kit.console.SetTerminalSource(listener.get());
  return listener;
}

}  // namespace gramble
