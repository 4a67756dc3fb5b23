#include "nodeprep/hub_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "nodeprep/door_titles.h"

namespace nodeprep {
namespace {

TEST(HubEntryTest, StartsAsBlanks) { EXPECT_EQ(HubEntry().Text(), std::string(101, ' ')); }

TEST(HubEntryTest, EveryFieldLandsAtItsPosition) {
  HubEntry entry;
  entry.Set(Field::kIbbsNumber, "A1B");
  entry.Set(Field::kState, "TX");
  entry.Set(Field::kBbsName, "THE GRAMBLE HUB");
  entry.Set(Field::kFrontEndMailer, "Y");
  entry.Set(Field::kHold, "N");
  entry.Set(Field::kCrash, "Y");
  entry.Set(Field::kDestinationAddress, "1:234/567");
  entry.Set(Field::kHubAddress, "1:234/1");
  for (std::size_t door = 1; door <= kDoorCount; ++door) entry.SetDoorActive(door, false);
  entry.SetDoorActive(1, true);
  entry.SetDoorActive(21, true);
  entry.SetDoorActive(23, true);

  EXPECT_EQ(entry.Text(),
            "A1B"
            " "
            "TX "
            " "
            "THE GRAMBLE HUB                    "
            " "
            "Y"
            " "
            "N"
            " "
            "Y"
            " "
            "1:234/567    "
            " "
            "1:234/1      "
            " "
            "YNNNNNNNNNNNNNNNNNNNYNY");
}

TEST(HubEntryTest, ValuesArePaddedAndCutToTheirField) {
  const struct {
    const char* name;
    Field field;
    std::string value;
    std::size_t position;  // counted from 1
    std::string stored;
  } cases[] = {
      {"state padded", Field::kState, "TX", 5, "TX "},
      {"name of 35", Field::kBbsName, std::string(35, 'N'), 9, std::string(35, 'N')},
      {"name of 36 cut", Field::kBbsName, std::string(36, 'N'), 9, std::string(35, 'N')},
      {"ibbs of 10000 cut", Field::kIbbsNumber, std::string(10000, '9'), 1, "999"},
      {"filler cut to 13", Field::kDestinationAddress, std::string(kNoMailerAddress), 51,
       "zzzz:xxxx/yyy"},
      {"hub filler cut to 13", Field::kHubAddress, std::string(kNoMailerAddress), 65,
       "zzzz:xxxx/yyy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HubEntry entry;
    entry.Set(c.field, c.value);
    std::string expected(101, ' ');
    expected.replace(c.position - 1, c.stored.size(), c.stored);
    EXPECT_EQ(entry.Text(), expected);
    EXPECT_EQ(entry.Get(c.field), c.stored);
  }
}

}  // namespace
}  // namespace nodeprep
