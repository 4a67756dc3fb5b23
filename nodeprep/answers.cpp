// Acceptance rules and the classification of one-letter answers.
#include "nodeprep/answers.h"

namespace nodeprep {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool Accepts(const EntryQuestion& question, std::string_view answer) {
  if (question.yes_no) return answer == "Y" || answer == "N";
  return answer.size() >= question.min_length && answer.size() <= question.max_length;
}

std::string EntryKey(std::string_view answer) {
  const std::size_t first = answer.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const std::size_t last = answer.find_last_not_of(' ');
  return UpperCase(answer.substr(first, last - first + 1));
}

DoorAnswer ClassifyDoorAnswer(std::string_view answer) {
  if (answer == "Y") return DoorAnswer::kActive;
  if (answer.empty()) return DoorAnswer::kInactive;
  if (answer == "Q") return DoorAnswer::kQuit;
  if (answer == kAbortAnswer) return DoorAnswer::kAbort;
  // "N" too: an inactive door is answered with ENTER alone.
  return DoorAnswer::kAskAgain;
}

AnotherAnswer ClassifyAnotherAnswer(std::string_view answer) {
  if (answer == "Y") return AnotherAnswer::kYes;
  if (answer == "N") return AnotherAnswer::kNo;
  return AnotherAnswer::kAskAgain;
}

std::string HubFilePath(std::string_view directory_answer) {
  std::string path(directory_answer);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(kHubFileName);
  return path;
}

}  // namespace nodeprep
