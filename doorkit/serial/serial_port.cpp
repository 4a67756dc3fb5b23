#include "doorkit/serial/serial_port.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace gramble::serial {

void SerialPort::WaitSeconds(int n) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::seconds(n);
  for (auto now = Clock::now(); now < until && !StopRequested(); now = Clock::now()) {
    std::this_thread::sleep_for(
        std::min<Clock::duration>(until - now, std::chrono::milliseconds(kWaitSliceMs)));
  }
}

}  // namespace gramble::serial
