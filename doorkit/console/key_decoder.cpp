// The local keyboard: the escape sequences of the sysop's terminal (xterm, VT220, rxvt and the
// Linux console) turned into the PC's extended keys.
#include "doorkit/console/key_decoder.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace gramble {
namespace {

constexpr char kEsc = '\x1b';
// No key's sequence is longer; a longer one is noise (a paste, a stuck terminal report).
constexpr std::size_t kMaxSequenceBytes = 16;

struct RawKey {
  std::string_view bytes;  // after the ESC, with any xterm modifier parameter taken out
  Key key;
};

constexpr std::array<RawKey, 43> kRawKeys = {{
    {"[A", keys::kUp},
    {"[B", keys::kDown},
    {"[C", keys::kRight},
    {"[D", keys::kLeft},
    {"OA", keys::kUp},
    {"OB", keys::kDown},
    {"OC", keys::kRight},
    {"OD", keys::kLeft},
    {"[H", keys::kHome},
    {"OH", keys::kHome},
    {"[1~", keys::kHome},
    {"[7~", keys::kHome},
    {"[F", keys::kEnd},
    {"OF", keys::kEnd},
    {"[4~", keys::kEnd},
    {"[8~", keys::kEnd},
    {"[5~", keys::kPageUp},
    {"[6~", keys::kPageDown},
    {"[2~", keys::kInsert},
    {"[3~", keys::kDelete},
    {"OP", keys::kF1},
    {"OQ", keys::kF2},
    {"OR", keys::kF3},
    {"OS", keys::kF4},
    // xterm's F1-F4 with a modifier: ESC [ 1 ; 2 P and the like.
    {"[P", keys::kF1},
    {"[Q", keys::kF2},
    {"[R", keys::kF3},
    {"[S", keys::kF4},
    {"[11~", keys::kF1},
    {"[12~", keys::kF2},
    {"[13~", keys::kF3},
    {"[14~", keys::kF4},
    {"[15~", keys::kF5},
    {"[17~", keys::kF6},
    {"[18~", keys::kF7},
    {"[19~", keys::kF8},
    {"[20~", keys::kF9},
    {"[21~", keys::kF10},
    // The Linux console's F1-F5.
    {"[[A", keys::kF1},
    {"[[B", keys::kF2},
    {"[[C", keys::kF3},
    {"[[D", keys::kF4},
    {"[[E", keys::kF5},
}};

bool IsParameterByte(char ch) { return ch >= 0x20 && ch <= 0x3F; }
bool IsFinalByte(char ch) { return ch >= 0x40 && ch <= 0x7E; }

bool IsLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// The key of a complete sequence (ESC, '[' or 'O', parameters, final byte), if it is one.
std::optional<Key> LookUp(std::string_view sequence) {
  const char introducer = sequence[1];
  const char final_byte = sequence.back();
  std::string_view params = sequence.substr(2, sequence.size() - 3);
  std::string normal(1, introducer);
  // Parameters after ESC O are only ever a modifier; after ESC [ the first one may name the key.
  if (introducer == '[') {
    if (!params.starts_with('[')) {
      // xterm adds ";modifier" (ESC [ 15 ; 5 ~) or "1;modifier" (ESC [ 1 ; 5 A): the base key.
      params = params.substr(0, params.find(';'));
      if (final_byte != '~' && params == "1") params = {};
    }
    normal += params;
  }
  normal += final_byte;
  for (const RawKey& raw : kRawKeys) {
    if (raw.bytes == normal) return raw.key;
  }
  return std::nullopt;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::int64_t now_ms) {
  if (bytes.empty()) return;
  // What waited before these bytes was complete in itself: a lone ESC, or a broken sequence.
  if ((!buffer_.empty() || discarding_) && now_ms - last_byte_ms_ >= kEscDelayMs) {
    Expire();
  }
  buffer_.append(bytes);
  last_byte_ms_ = now_ms;
  Decode();
}

std::optional<Key> KeyDecoder::Next(std::int64_t now_ms) {
  if (ready_.empty() && !buffer_.empty() && now_ms - last_byte_ms_ >= kEscDelayMs) Expire();
  if (ready_.empty()) return std::nullopt;
  Key key = std::move(ready_.front());
  ready_.pop_front();
  return key;
}

bool KeyDecoder::Pending() const { return !buffer_.empty(); }

void KeyDecoder::Expire() {
  if (buffer_ == "\x1b") {
    ready_.push_back(keys::kEscape);
  } else if (buffer_ == "\x1bO") {
    ready_.push_back(AltLetter('O'));  // Alt-Shift-O: no sequence followed
  }
  buffer_.clear();
  discarding_ = false;
}

void KeyDecoder::Decode() {
  std::size_t pos = 0;
  while (pos < buffer_.size()) {
    const std::string_view rest = std::string_view(buffer_).substr(pos);
    if (discarding_) {
      if (IsParameterByte(rest[0])) {
        pos += 1;
        continue;
      }
      discarding_ = false;
      if (IsFinalByte(rest[0])) {
        pos += 1;
        continue;
      }
    }
    if (rest[0] != kEsc) {
      ready_.push_back(Key::Char(rest[0]));
      pos += 1;
      continue;
    }
    if (rest.size() == 1) break;
    const char second = rest[1];
    if (second == kEsc) {
      ready_.push_back(keys::kEscape);  // the first ESC stood alone
      pos += 1;
      continue;
    }
    if (second != '[' && second != 'O') {
      if (IsLetter(second)) ready_.push_back(AltLetter(second));
      pos += 2;
      continue;
    }
    // ESC [ [ letter: the Linux console's function keys.
    std::size_t end = 2;
    if (second == '[' && rest.size() > 2 && rest[2] == '[') end = 3;
    if (end == 2) {
      while (end < rest.size() && IsParameterByte(rest[end])) ++end;
    }
    if (end >= rest.size()) {
      if (rest.size() > kMaxSequenceBytes) {
        discarding_ = true;
        pos += rest.size();
      }
      break;  // wait for the rest of the sequence
    }
    if (!IsFinalByte(rest[end])) {
      pos += end;  // broken off: the sequence goes, the byte that broke it is read anew
      continue;
    }
    const std::string_view sequence = rest.substr(0, end + 1);
    if (sequence.size() <= kMaxSequenceBytes) {
      if (std::optional<Key> key = LookUp(sequence)) ready_.push_back(std::move(*key));
    }
    pos += sequence.size();
  }
  buffer_.erase(0, pos);
}

}  // namespace gramble
