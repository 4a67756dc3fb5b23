#include "nodeprep/dialogue.h"

#include "nodeprep/answers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace nodeprep {
namespace {

constexpr char kMagentaOnBlack[] = "\x1b[0;1;35;40m";
constexpr char kWhiteOnBlack[] = "\x1b[0;1;37;40m";

struct StringScreen {
  explicit StringScreen(const std::string& typed = "") : in(typed), screen(in, out) {}
  std::istringstream in;
  std::ostringstream out;
  Screen screen;
};

std::string ClearedRows(int first, int last) {
  std::string bytes;
  for (int row = first; row <= last; ++row) {
    bytes += "\x1b[0;37;40m\x1b[" + std::to_string(row) + ";1H" + std::string(79, ' ');
  }
  return bytes;
}

// The reason a question stopped the run, or none.
std::optional<StopReason> StopReasonOf(const std::function<void()>& ask) {
  try {
    ask();
  } catch (const Stopped& stopped) {
    return stopped.reason();
  }
  return std::nullopt;
}

TEST(DialogueTest, TitleScreen) {
  StringScreen s;
  ShowTitle(s.screen);
  EXPECT_EQ(s.out.str(),
            "\x1b[2J\x1b[1;1H"
            "\x1b[0;1;37;44m\x1b[1;28H Create IBBSNODE.HUB FILE "
            "\x1b[0;1;37;41m\x1b[3;29H Use ! to ABORT Entries ");
}

TEST(DialogueTest, AskFieldPromptsReadsAndClearsTheQuestionRows) {
  StringScreen s("my bbs\n");
  EXPECT_EQ(AskField(s.screen, 3), "MY BBS");
  EXPECT_EQ(s.out.str(), std::string("\x1b[12;1H") + kMagentaOnBlack +
                             "Enter Node or Hub's BBS Name\x1b[14;1H" + kWhiteOnBlack +
                             ClearedRows(12, 23));
}

TEST(DialogueTest, AskFieldShowsEachPromptExactly) {
  const char* const prompts[] = {
      "Enter location where IBBSNODE.HUB should be placed (DRIVE:\\PATH)",
      "Enter the IBBS Number being assigned to this node or hub",
      "Enter State or Country abbreviation (Maximum 3 characters)",
      "Enter Node or Hub's BBS Name",
      "Is this node or hub using a Front-End mailer for InterBBS <Y or N>",
      "Place OUTBOUND file(s) on HOLD? <Y or N>",
      "CRASH file(s) to Node? <Y or N>",
      "Destination Node Address (Format:  Zone:Net/Node)",
      "HUB's Address (Format:  Zone:Net/Node)",
  };
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    StringScreen s("x\n");
    AskField(s.screen, k);
    const std::string shown =
        std::string("\x1b[12;1H") + kMagentaOnBlack + prompts[k] + "\x1b[14;1H";
    EXPECT_EQ(s.out.str().substr(0, shown.size()), shown);
  }
}

TEST(DialogueTest, OnlyTheDirectoryKeepsItsLetterCase) {
  const struct {
    int k;
    const char* typed;
    const char* answer;
  } cases[] = {
      {0, "/srv/Bbs/Net\n", "/srv/Bbs/Net"},
      {1, "a1b\n", "A1B"},
      {3, "Gramble Hub\n", "GRAMBLE HUB"},
      {8, "1:234/Abc\n", "1:234/ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    StringScreen s(c.typed);
    EXPECT_EQ(AskField(s.screen, c.k), c.answer);
  }
}

TEST(DialogueTest, WaysOutOfTheQuestions) {
  const struct {
    const char* name;
    std::string typed;
    std::optional<StopReason> reason;
  } cases[] = {
      {"directory !", "!\n", StopReason::kAborted},
      {"directory empty", "\n", StopReason::kAborted},
      {"directory at end of input", "", StopReason::kInputEnded},
      {"directory given", "/srv/net\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringScreen s(c.typed);
    EXPECT_EQ(StopReasonOf([&] { AskDirectory(s.screen); }), c.reason);
  }
}

TEST(DialogueTest, AnotherEntryAsksUntilYOrN) {
  const struct {
    const char* typed;
    bool another;
    int asked;
  } cases[] = {
      {"y\n", true, 1},
      {"n\n", false, 1},
      {"x\n!\n\nN\n", false, 4},  // "!" is no abort here: the entries are complete
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    StringScreen s(c.typed);
    EXPECT_EQ(AskAnotherEntry(s.screen), c.another);
    const std::string question = "\x1b[0;1;37;44m\x1b[20;30H Another Entry? <Y/N> ";
    int asked = 0;
    for (std::size_t at = s.out.str().find(question); at != std::string::npos;
         at = s.out.str().find(question, at + 1)) {
      ++asked;
    }
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(DialogueTest, DoorQuestionNamesTheDoorInItsColours) {
  // A node without a front-end mailer, inactive at doors 1 to 20, then GRAMBLE's question.
  StringScreen s("001\nTX\nBBS\nN\n" + std::string(20, '\n') + "Q\n");
  AskEntry(s.screen);
  const std::string out = s.out.str();
  EXPECT_NE(out.find("\x1b[0;1;36;40m\x1b[5;1HYou will be presented with the names of ALL InterBBS "
                     "Doors, one at a time.\x1b[6;1HYou must indicate whether this Door is being "
                     "used by the participating node.\x1b[7;1HYou MUST respond with a 'Y' if "
                     "ACTIVE, press ENTER if NOT active or 'Q' if\x1b[8;1Hyou wish to END the "
                     "selection prematurely."),
            std::string::npos);
  EXPECT_NE(out.find(ClearedRows(12, 13) + "\x1b[12;1H" + kMagentaOnBlack + "Is " + kWhiteOnBlack +
                     "GRAMBLE" + kMagentaOnBlack + " active for this Node? <Y/N/Q>\x1b[13;1H" +
                     kWhiteOnBlack),
            std::string::npos);
}

TEST(DialogueTest, AnIbbsNumberOrBbsNameAlreadyEnteredIsAskedAgain) {
  // The first entry: 001, "GRAMBLE HUB", as the dialogue stores it.
  StringScreen first("001\nTX\nGramble Hub\nN\nQ\n");
  const std::vector<HubEntry> entered = {AskEntry(first.screen)};
  const std::string number_notice = "\x1b[0;1;37;41m\x1b[18;26H IBBS Number Already Entered ";
  const std::string name_notice = "\x1b[0;1;37;41m\x1b[18;28H BBS Name Already Entered ";
  const struct {
    const char* name;
    std::string typed;  // number, state, name(s), no mailer, doors ended
    std::string number;
    std::string bbs_name;
    int number_notices;
    int name_notices;
  } cases[] = {
      {"both new", "002\nCA\nNode A\n", "002", "NODE A", 0, 0},
      {"the number again", "001\n002\nCA\nNode A\n", "002", "NODE A", 1, 0},
      {"the name again", "002\nCA\ngramble hub\nNode A\n", "002", "NODE A", 0, 1},
      // Blanks around a name do not make it another BBS's; one inside does.
      {"the name with blanks", "002\nCA\n  GRAMBLE HUB \nGRAMBLE  HUB\n", "002", "GRAMBLE  HUB", 0,
       1},
      {"a name that only begins alike", "002\nCA\nGramble Hub 2\n", "002", "GRAMBLE HUB 2", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringScreen s(c.typed + "N\nQ\n");
    const HubEntry entry = AskEntry(s.screen, entered);
    EXPECT_EQ(entry.Get(Field::kIbbsNumber), c.number);
    EXPECT_EQ(EntryKey(entry.Get(Field::kBbsName)), c.bbs_name);
    const auto count = [&](const std::string& part) {
      int n = 0;
      for (auto at = s.out.str().find(part); at != std::string::npos;
           at = s.out.str().find(part, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(count(number_notice), c.number_notices);
    EXPECT_EQ(count(name_notice), c.name_notices);
  }
}

}  // namespace
}  // namespace nodeprep
