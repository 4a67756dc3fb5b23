// The caller's keys as the kit reads them off the line: escape sequences dropped, a UTF-8
// caller's characters whole, and the keys typed before the door's latest output held apart, so
// that a flush discards only what answers nothing shown yet. For the kit's own files.
#pragma once

#include <optional>

#include "doorkit/kit.h"

namespace gramble {

// The caller's next key, nothing when none has come: a byte, or Utf8KeyReader::kWideKey.
std::optional<int> ReadCallerKey(Kit& kit);
// Before output goes to the caller: what the caller has typed so far is set apart as typed
// before it.
void SetAsideCallerInput(Kit& kit);
// Discards what the caller typed before the door's latest output; what came after it stays.
void FlushCallerInput(Kit& kit);
// Discards everything the caller has sent, on the line and set apart, and any sequence half
// read (the terminal's answers are read apart from the keys).
void DiscardCallerInput(Kit& kit);

}  // namespace gramble
