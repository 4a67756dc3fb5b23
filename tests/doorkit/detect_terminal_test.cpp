#include <gtest/gtest.h>

#include "tests/support/kit_fixture.h"

namespace gramble {
namespace {

using testing::Count;
using DetectTerminalTest = testing::KitTest;

TEST_F(DetectTerminalTest, EndsAsSoonAsTheAnswerHasCome) {
  struct Case {
    const char* name;
    std::string at_once;  // the terminal's answer as the question arrives
    std::string later;    // what comes during the first wait
    bool ansi;
    int waited_ms;
    int questions;
  } cases[] = {
      {"answered at once", "\x1b[12;40R", "", true, 0, 1},
      {"answered while the door waits", "", "\x1b[1;1R", true, 2000, 1},
      {"the answer's tail while the door waits", "\x1b[1", ";1R", true, 2000, 1},
      {"a bracket and nothing more", "[", "", true, 2000, 1},
      {"no answer", "", "", false, 4000, 2},
      {"keys but no bracket", "abc", "xyz", false, 4000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    caller.AnsiGraphics = 0;  // as the drop file said
    port.TakeSent();
    clock.waited_ms = 0;
    port.on_send = [&](std::string_view bytes) {
      if (bytes == "\x1b[6n") port.Feed(c.at_once);
    };
    bool later_sent = false;
    clock.on_advance = [&](std::int64_t) {
      if (!later_sent) port.Feed(c.later);
      later_sent = true;
    };
    DetectTerminal(kit);
    EXPECT_EQ(caller.AnsiGraphics, c.ansi ? -1 : 0);
    EXPECT_EQ(clock.waited_ms, c.waited_ms);
    EXPECT_EQ(Count(port.TakeSent(), "\x1b[6n"), c.questions);
    // Nothing of the answer is left over as typing for the first prompt.
    EXPECT_EQ(port.PendingInput(), 0u);
  }
}

}  // namespace
}  // namespace gramble
