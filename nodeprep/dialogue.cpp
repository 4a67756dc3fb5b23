// The question texts and screen positions of the utility.
#include "nodeprep/dialogue.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "nodeprep/answers.h"
#include "nodeprep/door_titles.h"

namespace nodeprep {

namespace {

struct Prompt {
  std::string_view text;
  bool keep_case;
};

constexpr std::array<Prompt, 9> kPrompts = {{
    {"Enter location where IBBSNODE.HUB should be placed (DRIVE:\\PATH)", true},
    {"Enter the IBBS Number being assigned to this node or hub", false},
    {"Enter State or Country abbreviation (Maximum 3 characters)", false},
    {"Enter Node or Hub's BBS Name", false},
    {"Is this node or hub using a Front-End mailer for InterBBS <Y or N>", false},
    {"Place OUTBOUND file(s) on HOLD? <Y or N>", false},
    {"CRASH file(s) to Node? <Y or N>", false},
    {"Destination Node Address (Format:  Zone:Net/Node)", false},
    {"HUB's Address (Format:  Zone:Net/Node)", false},
}};

constexpr std::array<std::string_view, 4> kDoorInstructions = {
    "You will be presented with the names of ALL InterBBS Doors, one at a time.",
    "You must indicate whether this Door is being used by the participating node.",
    "You MUST respond with a 'Y' if ACTIVE, press ENTER if NOT active or 'Q' if",
    "you wish to END the selection prematurely.",
};

constexpr int kPromptRow = 12;
constexpr int kAnswerRow = 14;
constexpr int kLastRow = 23;
constexpr int kEntryFirstRow = 4;
constexpr int kInstructionsRow = 5;
constexpr int kAnotherRow = 20;
// Below the answer row, so that it stays in sight while the question is asked again.
constexpr int kRefusedRow = 18;

std::string ReadAnswer(Screen& screen) {
  std::optional<std::string> line = screen.ReadLine();
  if (!line) throw Stopped(StopReason::kInputEnded);
  return std::move(*line);
}

void ClearRows(Screen& screen, int first, int last) {
  for (int row = first; row <= last; ++row) ClearRow(screen, row);
}

std::string AskUntilAccepted(Screen& screen, const EntryQuestion& question) {
  for (;;) {
    std::string answer = AskField(screen, question.prompt);
    if (answer == kAbortAnswer) throw Stopped(StopReason::kAborted);
    if (Accepts(question, answer)) return answer;
  }
}

void Ask(Screen& screen, HubEntry& entry, const EntryQuestion& question) {
  entry.Set(question.field, AskUntilAccepted(screen, question));
}

// As Ask, for a field no two entries may share; refused tells the sysop which.
void AskUnique(Screen& screen, HubEntry& entry, const EntryQuestion& question,
               const std::vector<HubEntry>& entered, std::string_view refused) {
  for (;;) {
    const std::string answer = AskUntilAccepted(screen, question);
    const bool taken = std::any_of(entered.begin(), entered.end(), [&](const HubEntry& other) {
      return EntryKey(other.Get(question.field)) == EntryKey(answer);
    });
    if (!taken) {
      entry.Set(question.field, answer);
      return;
    }
    ShowNotice(screen, kRefusedRow, refused);
  }
}

// Whether the sysop goes on to the next door (false once he has ended the selection).
bool AskDoor(Screen& screen, HubEntry& entry, std::size_t door) {
  for (;;) {
    ClearRows(screen, kPromptRow, kPromptRow + 1);
    screen.MoveTo(kPromptRow, 1);
    screen.SetColor(13, 0);
    screen.Write("Is ");
    screen.SetColor(15, 0);
    screen.Write(DoorTitleTable[door - 1]);
    screen.SetColor(13, 0);
    screen.Write(" active for this Node? <Y/N/Q>");
    screen.MoveTo(kPromptRow + 1, 1);
    screen.SetColor(15, 0);
    switch (ClassifyDoorAnswer(UpperCase(ReadAnswer(screen)))) {
      case DoorAnswer::kActive:
        entry.SetDoorActive(door, true);
        return true;
      case DoorAnswer::kInactive:
        return true;
      case DoorAnswer::kQuit:
        return false;
      case DoorAnswer::kAbort:
        throw Stopped(StopReason::kAborted);
      case DoorAnswer::kAskAgain:
        break;
    }
  }
}

void AskDoorActivity(Screen& screen, HubEntry& entry) {
  for (std::size_t door = 1; door <= kDoorCount; ++door) entry.SetDoorActive(door, false);
  screen.SetColor(11, 0);
  for (std::size_t i = 0; i < kDoorInstructions.size(); ++i) {
    screen.MoveTo(kInstructionsRow + static_cast<int>(i), 1);
    screen.Write(kDoorInstructions[i]);
  }
  for (std::size_t door = 1; door <= kDoorCount; ++door) {
    if (!AskDoor(screen, entry, door)) break;
  }
}

}  // namespace

const char* Stopped::what() const noexcept {
  return reason_ == StopReason::kAborted ? "aborted" : "input ended";
}

void ShowTitle(Screen& screen) {
  screen.Clear();
  screen.SetColor(15, 1);
  CenterText(screen, 1, " Create IBBSNODE.HUB FILE ");
  screen.SetColor(15, 4);
  CenterText(screen, 3, " Use ! to ABORT Entries ");
}

std::string AskField(Screen& screen, int k) {
  const Prompt& prompt = kPrompts[static_cast<std::size_t>(k)];
  screen.MoveTo(kPromptRow, 1);
  screen.SetColor(13, 0);
  screen.Write(prompt.text);
  screen.MoveTo(kAnswerRow, 1);
  screen.SetColor(15, 0);
  std::string answer = ReadAnswer(screen);
  if (!prompt.keep_case) answer = UpperCase(answer);
  ClearRows(screen, kPromptRow, kLastRow);
  return answer;
}

std::string AskDirectory(Screen& screen) {
  const std::string answer = AskField(screen, 0);
  if (answer.empty() || answer == kAbortAnswer) throw Stopped(StopReason::kAborted);
  return HubFilePath(answer);
}

HubEntry AskEntry(Screen& screen, const std::vector<HubEntry>& entered) {
  HubEntry entry;
  ClearRows(screen, kEntryFirstRow, kLastRow);
  AskUnique(screen, entry, kIbbsNumberQuestion, entered, " IBBS Number Already Entered ");
  Ask(screen, entry, kStateQuestion);
  AskUnique(screen, entry, kBbsNameQuestion, entered, " BBS Name Already Entered ");
  Ask(screen, entry, kFrontEndMailerQuestion);
  if (entry.Get(Field::kFrontEndMailer) == "Y") {
    Ask(screen, entry, kHoldQuestion);
    Ask(screen, entry, kCrashQuestion);
    Ask(screen, entry, kDestinationQuestion);
    Ask(screen, entry, kHubAddressQuestion);
  } else {
    entry.Set(Field::kHold, "N");
    entry.Set(Field::kCrash, "N");
    entry.Set(Field::kDestinationAddress, kNoMailerAddress);
    entry.Set(Field::kHubAddress, kNoMailerAddress);
  }
  AskDoorActivity(screen, entry);
  return entry;
}

bool AskAnotherEntry(Screen& screen) {
  for (;;) {
    ClearRow(screen, kAnotherRow);
    screen.SetColor(15, 1);
    CenterText(screen, kAnotherRow, " Another Entry? <Y/N> ");
    switch (ClassifyAnotherAnswer(UpperCase(ReadAnswer(screen)))) {
      case AnotherAnswer::kYes:
        return true;
      case AnotherAnswer::kNo:
        return false;
      case AnotherAnswer::kAskAgain:
        break;
    }
  }
}

void ShowNotice(Screen& screen, int row, std::string_view text) {
  ClearRow(screen, row);
  screen.SetColor(15, 4);
  CenterText(screen, row, text);
}

}  // namespace nodeprep
