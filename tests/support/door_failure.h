// "This call ends with door error N": the assertion every test of a failing file or setting
// makes, in place of a try and catch per test.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "base/door_error.h"

namespace gramble::testing {

// Passes when call throws DoorFailure with that number (and that place, when one is given).
template <typename F>
::testing::AssertionResult EndsWithDoorError(F&& call, int number,
                                             std::optional<int> place = std::nullopt) {
  try {
    call();
  } catch (const DoorFailure& failure) {
    if (failure.Number() != number || (place && failure.Place() != *place)) {
      return ::testing::AssertionFailure()
             << "door error " << failure.Number() << " at place " << failure.Place() << " ("
             << failure.what() << "), expected " << number
             << (place ? " at place " + std::to_string(*place) : std::string());
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no door error; expected " << number;
}

}  // namespace gramble::testing
