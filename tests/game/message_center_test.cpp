// The message center as the caller meets it: the menu, sending (to a player of this BBS or of
// any BBS in the exchange file), reading with replies, and what is saved or dropped.
#include "game/message_center.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "game/game.h"
#include "records/exchange_file.h"
#include "tests/game/score_screens_fixture.h"

namespace gramble {
namespace {

using gramble::testing::Pad;
using gramble::testing::Player;
using gramble::testing::ReadBytes;
using gramble::testing::ScoreScreensTest;
using gramble::testing::WriteBytes;

class MessageCenterTest : public ScoreScreensTest {
 protected:
  void SetUp() override {
    ScoreScreensTest::SetUp();
    WritePlayers({Player("SMITH"), Player("ABCDEFGHIJKLMNOPQRSTUVWXYZAB"), Player("TEST CALLER")});
    game.Dir = dir.Path();
    game.PlayerName = Pad("TEST CALLER", 30);
    game.config.InputTimeoutSeconds = 60;
  }

  // The messages in the file, in record order.
  std::vector<MessageRecord> Messages() const {
    const std::string bytes = ReadBytes(Path(kMessageFileName));
    std::vector<MessageRecord> records;
    for (std::size_t at = 0; at + kMessageRecordSize <= bytes.size(); at += kMessageRecordSize) {
      records.push_back(UnpackMessageRecord(std::string_view(bytes).substr(at)));
    }
    return records;
  }

  // A message waiting for the caller, from another player.
  void Receive(const std::string& from, const std::string& from_bbs, const std::string& subject,
               const std::string& text) {
    SaveMessage(dir.Path(), {from, from_bbs, "06-01-2026"},
                {"TEST CALLER", "Test BBS", subject, text});
    ++waiting;
  }

  void Run(std::vector<std::string> answers) {
    Answer(std::move(answers));
    OpenMessageCenter(game);
  }

  // The screen at the n-th wait for a key has text at (row, column).
  bool Shows(std::size_t n, int row, int column, const std::string& text) const {
    return n < screens.size() && screens[n][static_cast<std::size_t>(row - 1)].compare(
                                     column - 1, text.size(), text) == 0;
  }

  Game game{kit};
  int& waiting = game.WaitingMessages;
  std::int32_t& timeout = game.config.InputTimeoutSeconds;
};

TEST_F(MessageCenterTest, RWithNothingWaitingShowsTheMenuAgain) {
  Receive("ANN", "Test BBS", "LATE", "ARRIVED AFTER THE COUNT");
  waiting = 0;
  const std::string before = ReadBytes(Path(kMessageFileName));
  Run({"R", "x", "Q"});
  ASSERT_EQ(screens.size(), 3u);
  for (const auto& screen : screens) {
    EXPECT_EQ(screen[11].find("(R)ead Your Messages   (S)end Message   (Q)uit"), 15u);
  }
  EXPECT_EQ(extra_waits, 0);
  EXPECT_EQ(ReadBytes(Path(kMessageFileName)), before);
}

TEST_F(MessageCenterTest, AMessageTypedInLowerCaseIsSavedInUpperCase) {
  Run({"S", "smith\r", "lunch tomorrow\r", "meet  me   at noon\r", "x", "S", "Q"});
  const std::vector<MessageRecord> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  const MessageRecord& m = messages[0];
  EXPECT_EQ(m.Deleted, 0);
  EXPECT_EQ(m.ToName, Pad("SMITH", 25));
  EXPECT_EQ(m.ToBbs, Pad("Test BBS", 35));
  EXPECT_EQ(m.FromName, Pad("TEST CALLER", 25));
  EXPECT_EQ(m.FromBbs, Pad("Test BBS", 35));
  EXPECT_EQ(m.PostDate, "06-15-2026");
  EXPECT_EQ(m.Subject, Pad("LUNCH TOMORROW", 35));
  EXPECT_EQ(m.Text[0], Pad("MEET ME AT NOON ", 80));
  EXPECT_EQ(timeout, 299);

  // The screens: addressee, subject, the text's field under the banner, the save question
  // asked again after an other key.
  ASSERT_EQ(screens.size(), 7u);
  EXPECT_TRUE(Shows(1, 1, 1, "  To: "));
  EXPECT_TRUE(Shows(2, 2, 1, "Subj: "));
  EXPECT_TRUE(Shows(3, 4, 1, " \xFE\xFE\xFE"));
  EXPECT_TRUE(Shows(3, 10, 1, std::string(80, '\xFE')));
  EXPECT_NE(screens[3][22].find(" Word Wrap in effect... Press ENTER When Finished! "),
            std::string::npos);
  EXPECT_NE(screens[4][21].find("(S)ave   OR   (A)bort"), std::string::npos);
  EXPECT_TRUE(Shows(5, 4, 1, "meet  me   at noon"));  // the echo, as typed
  EXPECT_NE(screens[5][21].find("(S)ave   OR   (A)bort"), std::string::npos);
}

TEST_F(MessageCenterTest, TheAddresseeOfThisBbs) {
  const struct {
    const char* name;
    std::vector<std::string> answers;
    std::string to_name;  // "" when nothing is saved
  } cases[] = {
      {"a player of the file", {"S", "Smith\r", "HI\r", "TEXT\r", "S", "Q"}, "SMITH"},
      {"a 28-character player by the first 25",
       {"S", "abcdefghijklmnopqrstuvwxy\r", "HI\r", "TEXT\r", "S", "Q"},
       "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"no such player", {"S", "SMIT\r", "\r", "Q"}, ""},
      {"no name", {"S", "\r", "Q"}, ""},
      {"no subject", {"S", "SMITH\r", "\r", "Q"}, ""},
      {"aborted", {"S", "SMITH\r", "HI\r", "TEXT\r", "a", "Q"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path(kMessageFileName));
    Run(c.answers);
    EXPECT_EQ(extra_waits, 0);
    const std::vector<MessageRecord> messages = Messages();
    if (c.to_name.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].ToName, Pad(c.to_name, 25));
    }
  }
  // The unknown name's notice.
  Run({"S", "NOBODY\r", "\r", "Q"});
  EXPECT_NE(screens[2][11].find(" Not a Current Player "), std::string::npos);
}

TEST_F(MessageCenterTest, InterBbsTheCallerChoosesAmongTheBbsesOfAName) {
  game.config.InterBbsMode = 1;
  const auto entry = [](const std::string& bbs, const std::string& name) {
    ExchangeEntry e;
    e.PlayerBbs = bbs;
    e.Name = name;
    return PackExchangeEntry(e);
  };
  WriteBytes(Path(kExchangeFileName), PackExchangeHeader(NewExchangeHeader(" 1.5")) +
                                          entry("Alpha BBS", "SMITH") +
                                          entry("Alpha BBS", "JONES") + entry("Beta BBS", "SMITH"));
  const struct {
    const char* name;
    std::vector<std::string> answers;
    std::string to_bbs;  // "" when nothing is saved
  } cases[] = {
      {"the second accepted", {"S", "smith\r", "n", "Y", "HI\r", "TEXT\r", "S", "Q"}, "Beta BBS"},
      {"ENTER accepts the first", {"S", "smith\r", "\r", "HI\r", "TEXT\r", "S", "Q"}, "Alpha BBS"},
      {"both declined", {"S", "smith\r", "n", "x", "\r", "Q"}, ""},
      {"a player of the file but not of the exchange", {"S", "TEST CALLER\r", "\r", "Q"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path(kMessageFileName));
    Run(c.answers);
    EXPECT_EQ(extra_waits, 0);
    const std::vector<MessageRecord> messages = Messages();
    if (c.to_bbs.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].ToName, Pad("SMITH", 25));
      EXPECT_EQ(messages[0].ToBbs, Pad(c.to_bbs, 35));
    }
  }
  Run({"S", "smith\r", "n", "y", "\r", "Q"});
  EXPECT_TRUE(Shows(2, 1, 1, "  To: SMITH, " + Pad("Alpha BBS", 35)));
  EXPECT_TRUE(Shows(3, 1, 1, "  To: SMITH, " + Pad("Beta BBS", 35)));
  EXPECT_NE(screens[3][11].find(" Is This Correct? <Y/n>"), std::string::npos);
}

TEST_F(MessageCenterTest, ReadingMarksEachMessageReadAndADroppedReplyDoesNotCarryOver) {
  Receive("ANN", "Far BBS", "HELLO", "HOW ARE YOU");
  Receive("BOB", "Test BBS", "LUNCH", "AT NOON");
  // Reply to the first, drop the reply; ENTER at the second.
  Run({"R", "r", "FINE THANKS\r", "A", "\r", "Q"});
  ASSERT_EQ(screens.size(), 6u);
  EXPECT_TRUE(Shows(1, 1, 1, "  To: TEST CALLER, " + Pad("Test BBS", 35)));
  EXPECT_TRUE(Shows(1, 2, 1, "From: ANN, " + Pad("Far BBS", 35)));
  EXPECT_TRUE(Shows(1, 3, 1, "Date: 06-01-2026"));
  EXPECT_TRUE(Shows(1, 4, 1, "Subj: " + Pad("HELLO", 35)));
  EXPECT_TRUE(Shows(1, 7, 1, "HOW ARE YOU "));
  EXPECT_NE(screens[1][19].find("(R)eply to Message   (ENTER) for Next Message"),
            std::string::npos);
  // The reply: addressed to the sender, the subject taken over, the message shown above.
  EXPECT_TRUE(Shows(2, 1, 1, "  To: ANN, " + Pad("Far BBS", 35)));
  EXPECT_TRUE(Shows(2, 2, 1, "Subj: " + Pad("HELLO", 35)));
  EXPECT_TRUE(Shows(2, 5, 1, "HOW ARE YOU"));
  EXPECT_TRUE(Shows(2, 13, 1, " \xFE\xFE"));
  EXPECT_TRUE(Shows(4, 2, 1, "From: BOB"));
  EXPECT_TRUE(Shows(5, 12, 16, "(R)ead Your Messages"));
  EXPECT_EQ(extra_waits, 0);

  const std::vector<MessageRecord> messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Deleted, 1);
  EXPECT_EQ(messages[1].Deleted, 1);
  EXPECT_EQ(waiting, 0);
}

TEST_F(MessageCenterTest, AReplyIsSavedIntoTheRecordJustRead) {
  Receive("ANN", "Far BBS", "HELLO", "HOW ARE YOU");
  Receive("BOB", "Test BBS", "LUNCH", "AT NOON");
  Run({"R", "R", "fine thanks\r", "S", "\r", "Q"});
  const std::vector<MessageRecord> messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Deleted, 0);
  EXPECT_EQ(messages[0].ToName, Pad("ANN", 25));
  EXPECT_EQ(messages[0].ToBbs, Pad("Far BBS", 35));
  EXPECT_EQ(messages[0].Subject, Pad("HELLO", 35));
  EXPECT_EQ(messages[0].Text[0], Pad("FINE THANKS ", 80));
  EXPECT_EQ(messages[1].Deleted, 1);
}

TEST_F(MessageCenterTest, TypedTextIsSavedOrDroppedAsTyped) {
  std::mt19937 random(13);
  std::string junk;  // printable characters, now and then a run of blanks
  while (junk.size() < 600) {
    junk += random() % 7 == 0 ? std::string(random() % 4 + 1, ' ')
                              : std::string(1, static_cast<char>(33 + random() % 94));
  }
  const struct {
    const char* name;
    std::string typed;
    const char* choice;
    std::string kept;  // what the message holds, as typed and upper-cased
  } cases[] = {
      {"600 characters of junk", junk, "S", UpperAscii(junk.substr(0, 560))},
      {"nothing", "", "S", ""},
      {"junk aborted", junk, "A", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path(kMessageFileName));
    Run({"S", "SMITH\r", "JUNK\r", c.typed + "\r", c.choice, "Q"});
    const std::vector<MessageRecord> messages = Messages();
    if (std::string(c.choice) == "A") {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    const std::vector<std::string> lines = WrapMessageText(c.kept);
    for (std::size_t n = 0; n < kMessageLines; ++n) {
      EXPECT_EQ(messages[0].Text[n], Pad(n < lines.size() ? lines[n] : "", 80)) << n;
    }
  }
}

TEST_F(MessageCenterTest, ForeignMessagesReachTheTerminalWithPrintableCharactersOnly) {
  Receive("EVIL\x1b]0;X\a", "\f\x1b[2JBBS", "\a\aBELLS", "\x1b]0;OWNED\a\f LINE");
  TakeSent();
  Run({"R", "\r", "Q"});
  const std::string sent = port.Sent();
  EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
  EXPECT_EQ(sent.find('\a'), std::string::npos);
  EXPECT_EQ(sent.find('\f'), std::string::npos);
  EXPECT_TRUE(Shows(1, 2, 1, "From: EVIL]0;X, [2JBBS"));
  EXPECT_TRUE(Shows(1, 7, 1, "]0;OWNED LINE"));
}

TEST_F(MessageCenterTest, AnInputFieldLeavesTheCursorAtItsStart) {
  DrawInputField(kit, 100, 5, 11, 7);
  EXPECT_EQ(Row(5), std::string(10, ' ') + " " + std::string(69, '\xFE'));
  EXPECT_EQ(Row(6), std::string(30, '\xFE') + std::string(50, ' '));
  EXPECT_EQ(At(5, 12).attr, MakeAttribute(7, 0));
  EXPECT_EQ(kit.output.CursorRow, 5);
  EXPECT_EQ(kit.output.CursorColumn, 11);
}

}  // namespace
}  // namespace gramble
