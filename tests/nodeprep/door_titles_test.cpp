#include "nodeprep/door_titles.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace nodeprep {
namespace {

TEST(DoorTitleTableTest, GrambleIsDoor21) { EXPECT_EQ(DoorTitleTable[20], "GRAMBLE"); }

TEST(DoorTitleTableTest, TitlesAreDistinctAndFitTheDoorQuestion) {
  // "Is " + title + " active for this Node? <Y/N/Q>" must stay within the 79 cleared columns.
  constexpr std::size_t kQuestionAround = 3 + 30;
  std::set<std::string_view> seen;
  for (std::string_view title : DoorTitleTable) {
    SCOPED_TRACE(title);
    EXPECT_FALSE(title.empty());
    EXPECT_LE(title.size() + kQuestionAround, 79u);
    EXPECT_TRUE(seen.insert(title).second) << "title given twice";
  }
}

}  // namespace
}  // namespace nodeprep
