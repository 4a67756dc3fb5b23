#include "doorkit/console/bounded_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "tests/support/fake_clock.h"

namespace gramble {
namespace {

// A terminal that takes output only when the test lets it, on the fake clock.
struct SlowTerminal {
  FakeClock clock{{2026, 6, 15, 12, 0, 0}};
  BoundedWriter writer{clock};
  std::size_t room = 0;  // bytes it takes at the next write
  int error = EAGAIN;    // what a write finds when there is no room
  std::string taken;

  bool Write(std::string_view bytes, int wait_ms) {
    return writer.Write(bytes, wait_ms, -1, [this](std::string_view rest) -> long {
      if (room == 0) {
        errno = error;
        return -1;
      }
      const std::size_t n = std::min(room, rest.size());
      taken.append(rest.substr(0, n));
      room -= n;
      return static_cast<long>(n);
    });
  }
};

// A terminal that stops reading is waited for once, the whole wait and no longer, then not at
// all until it takes output again.
TEST(BoundedWriterTest, AStalledTerminalIsWaitedForOnceOnTheClock) {
  SlowTerminal t;
  t.room = 2;
  EXPECT_FALSE(t.Write("abcd", 300));
  EXPECT_EQ(t.taken, "ab");
  EXPECT_EQ(t.clock.waited_ms, 300);
  EXPECT_TRUE(t.writer.Stalled());

  EXPECT_FALSE(t.Write("ef", 300));
  EXPECT_EQ(t.clock.waited_ms, 300) << "a stalled terminal was waited for again";

  t.room = 10;
  EXPECT_TRUE(t.Write("gh", 300));
  EXPECT_EQ(t.taken, "abgh");
  EXPECT_FALSE(t.writer.Stalled());
  t.room = 0;
  EXPECT_FALSE(t.Write("ij", 200));
  EXPECT_EQ(t.clock.waited_ms, 500) << "a terminal that took output again is waited for again";
  EXPECT_FALSE(t.writer.Gone());
}

// Errors that end the wait at once, and what each leaves behind.
TEST(BoundedWriterTest, ASignalOrAFailedWriteEndsTheWaitAtOnce) {
  struct Case {
    const char* name;
    int error;
    bool gone;
  };
  for (const Case& c : {Case{"a signal", EINTR, false}, Case{"a hang-up", EIO, true},
                        Case{"a broken pipe", EPIPE, true}}) {
    SCOPED_TRACE(c.name);
    SlowTerminal t;
    t.error = c.error;
    EXPECT_FALSE(t.Write("abc", 300));
    EXPECT_EQ(t.clock.waited_ms, 0);
    EXPECT_EQ(t.writer.Gone(), c.gone);
  }
}

}  // namespace
}  // namespace gramble
