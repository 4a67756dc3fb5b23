// The screens and questions of the utility, drawn on the local screen. Every question reads one
// typed line; "!" at a question, an empty directory or the end of the input stops the run by
// throwing Stopped, before anything is written.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "nodeprep/hub_entry.h"
#include "nodeprep/screen.h"

namespace nodeprep {

// IBBSNODE.HUB holds at most this many entries.
inline constexpr std::size_t kMaxEntries = 300;

enum class StopReason {
  kAborted,     // the sysop answered "!" or gave no directory
  kInputEnded,  // standard input ended before the last answer
};

class Stopped : public std::exception {
 public:
  explicit Stopped(StopReason reason) : reason_(reason) {}
  StopReason reason() const { return reason_; }
  const char* what() const noexcept override;

 private:
  StopReason reason_;
};

void ShowTitle(Screen& screen);

// Shows prompt k (0 to 8) and returns the typed answer upper-cased; the directory answer of
// prompt 0 keeps its letter case, as Linux names are case-sensitive.
std::string AskField(Screen& screen, int k);

// The path of IBBSNODE.HUB in the directory the sysop names.
std::string AskDirectory(Screen& screen);

// One node or hub: its questions and the activity of each door game. An IBBS number or a BBS
// name that one of the entries already entered has is refused with a notice and asked again.
HubEntry AskEntry(Screen& screen, const std::vector<HubEntry>& entered = {});

// Whether the sysop wants another entry.
bool AskAnotherEntry(Screen& screen);

// A notice in white on red, centred on its row.
void ShowNotice(Screen& screen, int row, std::string_view text);

}  // namespace nodeprep
