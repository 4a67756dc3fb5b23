#include "nodeprep/answers.h"

#include <gtest/gtest.h>

#include <string>

namespace nodeprep {
namespace {

TEST(AcceptsTest, JudgesEachQuestionByItsLengthOrLetter) {
  const std::string ten_thousand(10000, 'A');
  struct Case {
    const char* name;
    EntryQuestion question;
    std::string answer;
    bool accepted;
  };
  const Case cases[] = {
      {"ibbs empty", kIbbsNumberQuestion, "", false},
      {"ibbs 2", kIbbsNumberQuestion, "12", false},
      {"ibbs 3", kIbbsNumberQuestion, "A1B", true},
      {"ibbs 4", kIbbsNumberQuestion, "1234", false},
      {"ibbs 10000", kIbbsNumberQuestion, ten_thousand, false},
      {"ibbs control bytes count", kIbbsNumberQuestion, "\x01\x02\x03", true},
      {"ibbs two-byte character is two", kIbbsNumberQuestion, "\xC3\xA9", false},
      {"ibbs two-byte character and one", kIbbsNumberQuestion, "\xC3\xA9X", true},
      {"state empty", kStateQuestion, "", false},
      {"state 1", kStateQuestion, "T", true},
      {"state 3", kStateQuestion, "TEX", true},
      {"state 4", kStateQuestion, "TEXA", false},
      {"name 1", kBbsNameQuestion, "X", true},
      {"name 35", kBbsNameQuestion, std::string(35, 'N'), true},
      {"name 36", kBbsNameQuestion, std::string(36, 'N'), false},
      {"name 10000", kBbsNameQuestion, ten_thousand, false},
      {"mailer Y", kFrontEndMailerQuestion, "Y", true},
      {"mailer N", kFrontEndMailerQuestion, "N", true},
      {"mailer other letter", kFrontEndMailerQuestion, "X", false},
      {"mailer word", kFrontEndMailerQuestion, "YES", false},
      {"mailer empty", kFrontEndMailerQuestion, "", false},
      {"hold N", kHoldQuestion, "N", true},
      {"crash blank", kCrashQuestion, " ", false},
      {"destination 13", kDestinationQuestion, "1:2345/6789.1", true},
      {"destination 14", kDestinationQuestion, "1:2345/6789.12", false},
      {"hub empty", kHubAddressQuestion, "", false},
      {"hub 1", kHubAddressQuestion, "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Accepts(c.question, c.answer), c.accepted);
  }
}

TEST(UpperCaseTest, ChangesAsciiLettersOnly) {
  const struct {
    std::string text;
    std::string upper;
  } cases[] = {
      {"a1b", "A1B"},
      {"Mixed Case bbs", "MIXED CASE BBS"},
      {"caf\xC3\xA9", "CAF\xC3\xA9"},  // a UTF-8 letter's bytes are left alone
      {"\xE1\xFF", "\xE1\xFF"},        // so are Latin-1 letters
      {"\x01z\x7f", "\x01Z\x7f"},
      {"{|}~`@[", "{|}~`@["},  // the neighbours of the letters in ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UpperCase(c.text), c.upper);
  }
}

TEST(ClassifyDoorAnswerTest, OnlyYEnterQAndBangCount) {
  const struct {
    const char* answer;
    DoorAnswer expected;
  } cases[] = {
      {"Y", DoorAnswer::kActive},    {"", DoorAnswer::kInactive},  {"Q", DoorAnswer::kQuit},
      {"!", DoorAnswer::kAbort},     {"N", DoorAnswer::kAskAgain}, {"YES", DoorAnswer::kAskAgain},
      {"Y ", DoorAnswer::kAskAgain}, {" ", DoorAnswer::kAskAgain}, {"!!", DoorAnswer::kAskAgain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(ClassifyDoorAnswer(c.answer), c.expected);
  }
}

TEST(ClassifyAnotherAnswerTest, OnlyYAndNCount) {
  const struct {
    const char* answer;
    AnotherAnswer expected;
  } cases[] = {
      {"Y", AnotherAnswer::kYes},       {"N", AnotherAnswer::kNo},
      {"", AnotherAnswer::kAskAgain},   {"!", AnotherAnswer::kAskAgain},
      {"NO", AnotherAnswer::kAskAgain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(ClassifyAnotherAnswer(c.answer), c.expected);
  }
}

TEST(HubFilePathTest, AddsOneSeparatorAndKeepsTheCase) {
  const struct {
    const char* answer;
    const char* path;
  } cases[] = {
      {"/srv/bbs/Net", "/srv/bbs/Net/IBBSNODE.HUB"},
      {"/srv/bbs/Net/", "/srv/bbs/Net/IBBSNODE.HUB"},
      {"/srv/bbs/Net\\", "/srv/bbs/Net/IBBSNODE.HUB"},
      {"\\srv\\bbs\\Net", "/srv/bbs/Net/IBBSNODE.HUB"},
      {"net", "net/IBBSNODE.HUB"},
      {"/", "/IBBSNODE.HUB"},
      {".", "./IBBSNODE.HUB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(HubFilePath(c.answer), c.path);
  }
}

}  // namespace
}  // namespace nodeprep
