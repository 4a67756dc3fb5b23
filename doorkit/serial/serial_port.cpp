#include "doorkit/serial/serial_port.h"

#include <time.h>

#include <cerrno>

namespace gramble::serial {

void SerialPort::WaitSeconds(int n) {
  if (n <= 0) return;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += n;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace gramble::serial
