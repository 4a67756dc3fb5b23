// Input from both sides: a line read with its echo, the session's watchdogs checked between
// keys (the idle time-out, the caller's time, the carrier), and keys typed ahead discarded.
#pragma once

#include <cstdint>
#include <string>

#include "doorkit/kit.h"

namespace gramble {

struct InputOptions {
  int max_length = 0;        // 0: no limit
  std::int32_t timeout = 0;  // seconds from the start of the call; 0: none
  int echo_fg = 15;
  int echo_bg = 0;
  bool return_at_max = false;
  std::string prompt{};
  int prompt_fg = 15;
  int prompt_bg = 0;
  int row = 0;
  int col = 0;
  bool echo = true;
};

// A line as GetInput read it: on a time-out "-1" and timed_out, so that a time-out is told
// from a caller who typed "-1".
struct InputAnswer {
  std::string text;
  bool timed_out = false;
};
// Reads a line; it is also kept in kit.input.Text.
InputAnswer GetInput(Kit& kit, const InputOptions& options);
enum FlushWhich : int { kFlushBoth = 0, kFlushCaller = 1, kFlushLocal = 2 };
// Discards the keys typed ahead: of the caller, those typed before the door's latest output
// went out (the prompt), so that an answer typed the moment the prompt arrives is kept.
void FlushInput(Kit& kit, int which = kFlushBoth);
// The idle, time-left and port-reset checks of every input pass.
void CheckTime(Kit& kit);

}  // namespace gramble
