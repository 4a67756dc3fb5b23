// A caller's terminal sends escape sequences for its arrow, function and editing keys (ESC [ D,
// ESC O P, ESC [ 3 ~) and for its answers to questions (ESC [ ? 1 ; 2 c): none of them is a
// key of an answer, so each is dropped whole. Pure: bytes in, typed bytes out, the state
// carried between reads, so a sequence split across reads is dropped as well.
#pragma once

#include <cstdint>
#include <optional>

namespace gramble {

class CallerEscapeFilter {
 public:
  // A sequence's bytes leave a terminal together; a byte that comes this much later is typed
  // on its own. So a lone ESC (dropped as well) is told from the start of a sequence, and the
  // keys typed after it are not taken for the rest of one. Generous for a line: a modem at 300
  // bits a second takes 33 ms a byte.
  static constexpr int kSequenceGapMs = 250;

  // The byte when it is typing; nullopt when it is part of an escape sequence (or the ESC that
  // may start one).
  std::optional<unsigned char> Feed(unsigned char byte, std::int64_t now_ms);
  void Reset() { state_ = State::kText; }

 private:
  enum class State {
    kText,
    kEscape,        // ESC came
    kIntermediate,  // ESC and bytes 0x20-0x2F, up to a final byte
    kControl,       // ESC [, up to a final byte
    kControlFirst,  // ESC [ just came: ESC [ [ A is a console's function key
    kOneMore,       // ESC O, or ESC [ [: one more byte (a modifier's digits before it)
  };
  State state_ = State::kText;
  std::int64_t last_ms_ = 0;
};

}  // namespace gramble
