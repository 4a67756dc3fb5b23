#include "tests/support/fake_clock.h"

#include <algorithm>

namespace gramble {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), and back.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

LocalTime CivilFromEpoch(std::int64_t s) {
  std::int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  const std::int64_t rem = s - days * 86400;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int doe = static_cast<int>(days - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  LocalTime t;
  t.day = doy - (153 * mp + 2) / 5 + 1;
  t.month = mp < 10 ? mp + 3 : mp - 9;
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem % 3600 / 60);
  t.second = static_cast<int>(rem % 60);
  return t;
}

}  // namespace

FakeClock::FakeClock(LocalTime start)
    : start_epoch_s_(DaysFromCivil(start.year, start.month, start.day) * 86400 +
                     start.SecondsOfDay()) {}

LocalTime FakeClock::Now() {
  return CivilFromEpoch(start_epoch_s_ + wall_offset_s_ + mono_ms_ / 1000);
}

void FakeClock::WaitReadable(std::span<const int> fds, int timeout_ms) {
  if (timeout_ms <= 0) return;
  last_wait_ms = timeout_ms;
  last_wait_fds = fds.size();
  // A pause, which watches nothing, passes at once.
  const bool watches = !fds.empty() && readable;
  for (std::int64_t left = timeout_ms; left > 0;) {
    const std::int64_t step = watches ? std::min<std::int64_t>(left, 1000 - mono_ms_ % 1000) : left;
    waited_ms += step;
    left -= step;
    Advance(step);
    if (watches && readable()) break;
  }
  last_wait_ms = 0;
  last_wait_fds = 0;
}

WriteWait FakeClock::WaitWritable(int, int timeout_ms) {
  WaitReadable({}, timeout_ms);
  return WriteWait::kTimedOut;
}

void FakeClock::Advance(std::int64_t ms) {
  mono_ms_ += ms;
  if (on_advance) on_advance(mono_ms_);
}

}  // namespace gramble
