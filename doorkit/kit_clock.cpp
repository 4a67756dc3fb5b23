// The kit clock: minutes of the call for the caller's time limit and seconds of idleness,
// both counted on the monotonic clock from the wall-clock moment the session began.
#include "doorkit/output.h"
#include "doorkit/session.h"

namespace gramble {

std::int64_t KitSecondsOfDay(Kit& kit) {
  return kit.clock.StartSecondsOfDay + (kit.clock.MonotonicMs() - kit.clock.StartMonoMs) / 1000;
}

int CurrentMinute(Kit& kit) { return static_cast<int>(KitSecondsOfDay(kit) / 60); }

void UpdateKitClock(Kit& kit) {
  CallerInfo& c = kit.caller;
  const int now = CurrentMinute(kit);
  int used = now - c.LogonMinute;
  if (used < 0) used += 1440;
  c.MinutesUsed = used;
  const int left =
      c.TimeLeftAtEntry - kit.clock.SysopTimeAdjustment - (now - kit.clock.DoorStartMinute);
  c.TimeLeft = left < 1 ? 0 : left;
}

std::int64_t IdleSeconds(Kit& kit) { return KitSecondsOfDay(kit) - kit.clock.LastActivity; }

void WaitSeconds(Kit& kit, int seconds) {
  // What waits for the caller goes first: a send that finds the line gone ends the session here.
  Present(kit);
  CheckCarrierEvent(kit);
  const std::int64_t until = kit.clock.MonotonicMs() + std::int64_t{seconds} * 1000;
  for (std::int64_t now = kit.clock.MonotonicMs(); now < until; now = kit.clock.MonotonicMs()) {
    kit.clock.WaitReadable({}, static_cast<int>(until - now));
    if (HangupSignalled()) CheckCarrierEvent(kit);
  }
}

}  // namespace gramble
