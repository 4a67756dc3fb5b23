// The rules that judge the sysop's typed answers. Every rule counts bytes: a control character or
// a byte of a non-ASCII character is one character of the answer, as it is one of the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "nodeprep/hub_entry.h"

namespace nodeprep {

// Ends the program at any question, with nothing written.
inline constexpr std::string_view kAbortAnswer = "!";

// Upper-cases the ASCII letters only; every other byte stays as it is.
std::string UpperCase(std::string_view text);

// A question about the node, with the field its answer fills.
struct EntryQuestion {
  int prompt;  // AskField's prompt number
  Field field;
  std::size_t min_length;
  std::size_t max_length;
  bool yes_no;  // only "Y" or "N" is accepted
};

inline constexpr EntryQuestion kIbbsNumberQuestion{1, Field::kIbbsNumber, 3, 3, false};
inline constexpr EntryQuestion kStateQuestion{2, Field::kState, 1, 3, false};
inline constexpr EntryQuestion kBbsNameQuestion{3, Field::kBbsName, 1, 35, false};
inline constexpr EntryQuestion kFrontEndMailerQuestion{4, Field::kFrontEndMailer, 1, 1, true};
// Asked only of a node with a front-end mailer.
inline constexpr EntryQuestion kHoldQuestion{5, Field::kHold, 1, 1, true};
inline constexpr EntryQuestion kCrashQuestion{6, Field::kCrash, 1, 1, true};
inline constexpr EntryQuestion kDestinationQuestion{7, Field::kDestinationAddress, 1, 13, false};
inline constexpr EntryQuestion kHubAddressQuestion{8, Field::kHubAddress, 1, 13, false};

// Whether an upper-cased answer other than "!" is accepted; an empty one never is.
bool Accepts(const EntryQuestion& question, std::string_view answer);

// What two entries are compared on, so that no two name one BBS or number: blanks around the
// answer removed and a-z upper-cased, as the league's program reads the file.
std::string EntryKey(std::string_view answer);

enum class DoorAnswer { kActive, kInactive, kQuit, kAbort, kAskAgain };
DoorAnswer ClassifyDoorAnswer(std::string_view answer);

enum class AnotherAnswer { kYes, kNo, kAskAgain };
AnotherAnswer ClassifyAnotherAnswer(std::string_view answer);

inline constexpr std::string_view kHubFileName = "IBBSNODE.HUB";

// The path of IBBSNODE.HUB in the directory the sysop typed. The prompt shows the DOS form
// DRIVE:\PATH, so a backslash is taken as the separator it is there; the letter case stays, as
// Linux names are case-sensitive.
std::string HubFilePath(std::string_view directory_answer);

}  // namespace nodeprep
