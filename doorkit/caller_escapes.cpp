#include "doorkit/caller_escapes.h"

namespace gramble {
namespace {

constexpr unsigned char kEsc = 0x1B;

bool IsParameterOrIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
// What may end an ESC and intermediates: ESC 7, ESC c, an Alt-letter's ESC x.
bool IsEscapeFinal(unsigned char b) { return b >= 0x30 && b <= 0x7E; }

}  // namespace

std::optional<unsigned char> CallerEscapeFilter::Feed(unsigned char byte, std::int64_t now_ms) {
  // A sequence that has stopped coming is over: what comes now is typed.
  if (state_ != State::kText && now_ms - last_ms_ > kSequenceGapMs) state_ = State::kText;
  last_ms_ = now_ms;
  const State state = state_;
  state_ = State::kText;
  switch (state) {
    case State::kText:
      break;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kControlFirst;
        return std::nullopt;
      }
      if (byte == 'O') {
        state_ = State::kOneMore;
        return std::nullopt;
      }
      if (IsIntermediate(byte)) {
        state_ = State::kIntermediate;
        return std::nullopt;
      }
      if (IsEscapeFinal(byte)) return std::nullopt;
      break;  // a control byte after a lone ESC is a key of its own (ENTER, a rub-out)
    case State::kIntermediate:
      if (IsIntermediate(byte)) {
        state_ = State::kIntermediate;
        return std::nullopt;
      }
      if (IsEscapeFinal(byte)) return std::nullopt;
      break;
    case State::kControlFirst:
      if (byte == '[') {
        state_ = State::kOneMore;
        return std::nullopt;
      }
      [[fallthrough]];
    case State::kControl:
      if (IsParameterOrIntermediate(byte)) {
        state_ = State::kControl;
        return std::nullopt;
      }
      if (IsFinal(byte)) return std::nullopt;
      break;  // broken off: the byte that broke it is read afresh
    case State::kOneMore:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        state_ = State::kOneMore;
        return std::nullopt;
      }
      if (IsFinal(byte)) return std::nullopt;
      break;
  }
  if (byte == kEsc) {
    state_ = State::kEscape;
    return std::nullopt;
  }
  return byte;
}

}  // namespace gramble
