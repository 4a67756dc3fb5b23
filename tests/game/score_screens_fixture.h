// The score screens and the message center on a kit of fakes, over the shared files of a fresh
// working directory, keeping the screen the caller saw each time the door waited for a key.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/records/rankings_test_support.h"
#include "tests/support/kit_fixture.h"

namespace gramble::testing {

class ScoreScreensTest : public KitTest, protected RankingsFiles {
 protected:
  using Screen = std::vector<std::string>;  // rows 1 to 23, 80 characters each

  // Answers each wait for a key with the next answer, after keeping the screen as it stands.
  // Waits beyond the answers are answered with ENTER and counted in extra_waits, so a door that
  // asks more often than expected fails instead of hanging.
  void Answer(std::vector<std::string> answers) {
    answers_ = std::move(answers);
    next_answer_ = 0;
    screens.clear();
    extra_waits = 0;
    clock.on_advance = [this](std::int64_t) {
      const bool waiting_for_a_key = clock.WaitsForAKey();
      if (!waiting_for_a_key || port.PendingInput() != 0) return;
      Screen screen;
      for (int row = 1; row <= gramble::kLastDoorRow; ++row) screen.push_back(Row(row));
      screens.push_back(std::move(screen));
      if (next_answer_ < answers_.size()) {
        port.Feed(answers_[next_answer_++]);
      } else {
        ++extra_waits;
        port.Feed("\r");
      }
    };
  }

  std::vector<Screen> screens;  // one per wait for a key, in order
  int extra_waits = 0;

 private:
  std::vector<std::string> answers_;
  std::size_t next_answer_ = 0;
};

}  // namespace gramble::testing
