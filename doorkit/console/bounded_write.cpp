#include "doorkit/console/bounded_write.h"

#include <cerrno>

namespace gramble {

bool BoundedWriter::Write(std::string_view bytes, int wait_ms, int fd,
                          const std::function<long(std::string_view)>& write_some) {
  if (gone_) return bytes.empty();
  // A terminal that left output untaken is not waited for again until it takes some.
  const std::int64_t deadline = clock_.MonotonicMs() + (stalled_ ? 0 : wait_ms);
  while (!bytes.empty()) {
    errno = 0;
    const long n = write_some(bytes);
    const int error = n < 0 ? errno : 0;
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      stalled_ = false;
      continue;
    }
    if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
      gone_ = true;
      break;
    }
    // A signal (a hang-up or a terminate) ends the wait: the door is on its way out.
    const std::int64_t left = deadline - clock_.MonotonicMs();
    if (error == EINTR || left <= 0) break;
    const WriteWait wait = clock_.WaitWritable(fd, static_cast<int>(left));
    if (wait == WriteWait::kInterrupted || wait == WriteWait::kFailed) break;
  }
  if (bytes.empty()) return true;
  stalled_ = true;
  return false;
}

}  // namespace gramble
