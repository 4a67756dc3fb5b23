#include "base/numbers.h"

#include <gtest/gtest.h>

namespace gramble {
namespace {

TEST(LeadingNumber, ReadsWhatCanContinueTheNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},          {"abc", 0}, {"  5", 5},  {" 5 games", 5}, {"1.5", 1.5},
      {"-3x", -3},      {"+7", 7},  {".5", 0.5}, {"2E2", 200},    {"2E", 2},
      {"12/24/94", 12}, {"1 2", 1}, {"007", 7},  {"-", 0},        {"3.", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value);
  }
}

TEST(LeadingNumber, RoundsHalfToEvenAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(ToInt16(LeadingNumber("2.5")), 2);
  EXPECT_EQ(ToInt16(LeadingNumber("3.5")), 4);
  EXPECT_EQ(ToInt16(LeadingNumber("-2.5")), -2);
  EXPECT_EQ(ToInt16(LeadingNumber("32767")), 32767);
  EXPECT_EQ(ToInt16(LeadingNumber("32768")), std::nullopt);
  EXPECT_EQ(ToInt16(LeadingNumber("-32768.4")), -32768);
  EXPECT_EQ(ToInt32(LeadingNumber("99999")), 99999);
  EXPECT_EQ(ToInt32(LeadingNumber("1E300")), std::nullopt);
  EXPECT_EQ(ToInt32(LeadingNumber("9E999")), std::nullopt);
}

}  // namespace
}  // namespace gramble
