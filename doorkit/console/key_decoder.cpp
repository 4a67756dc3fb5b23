// The local keyboard: the escape sequences of the sysop's terminal (xterm, VT220, rxvt and the
// Linux console) turned into PC extended keys, the byte 0 followed by the key's scan code.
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
  std::uint8_t scan;
};

constexpr std::uint8_t kUp = 72, kDown = 80, kRight = 77, kLeft = 75;
constexpr std::uint8_t kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81;
constexpr std::uint8_t kInsert = 82, kDelete = 83;
constexpr std::uint8_t kF1 = 59;

constexpr std::array<RawKey, 43> kRawKeys = {{
    {"[A", kUp},
    {"[B", kDown},
    {"[C", kRight},
    {"[D", kLeft},
    {"OA", kUp},
    {"OB", kDown},
    {"OC", kRight},
    {"OD", kLeft},
    {"[H", kHome},
    {"OH", kHome},
    {"[1~", kHome},
    {"[7~", kHome},
    {"[F", kEnd},
    {"OF", kEnd},
    {"[4~", kEnd},
    {"[8~", kEnd},
    {"[5~", kPageUp},
    {"[6~", kPageDown},
    {"[2~", kInsert},
    {"[3~", kDelete},
    {"OP", kF1},
    {"OQ", kF1 + 1},
    {"OR", kF1 + 2},
    {"OS", kF1 + 3},
    // xterm's F1-F4 with a modifier: ESC [ 1 ; 2 P and the like.
    {"[P", kF1},
    {"[Q", kF1 + 1},
    {"[R", kF1 + 2},
    {"[S", kF1 + 3},
    {"[11~", kF1},
    {"[12~", kF1 + 1},
    {"[13~", kF1 + 2},
    {"[14~", kF1 + 3},
    {"[15~", kF1 + 4},
    {"[17~", kF1 + 5},
    {"[18~", kF1 + 6},
    {"[19~", kF1 + 7},
    {"[20~", kF1 + 8},
    {"[21~", kF1 + 9},
    // The Linux console's F1-F5.
    {"[[A", kF1},
    {"[[B", kF1 + 1},
    {"[[C", kF1 + 2},
    {"[[D", kF1 + 3},
    {"[[E", kF1 + 4},
}};

// The PC's Alt-letter scan codes, A to Z.
constexpr std::array<std::uint8_t, 26> kAltLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                      36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                      31, 20, 22, 47, 17, 45, 21, 44};

Key Extended(std::uint8_t scan) { return Key{'\0', static_cast<char>(scan)}; }

bool IsParameterByte(char ch) { return ch >= 0x20 && ch <= 0x3F; }
bool IsFinalByte(char ch) { return ch >= 0x40 && ch <= 0x7E; }

bool IsLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

Key AltLetter(char ch) {
  const char upper = ch >= 'a' ? static_cast<char>(ch - 'a' + 'A') : ch;
  return Extended(kAltLetters[static_cast<std::size_t>(upper - 'A')]);
}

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
    if (raw.bytes == normal) return Extended(raw.scan);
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
    ready_.push_back(buffer_);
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
      ready_.emplace_back(1, rest[0]);
      pos += 1;
      continue;
    }
    if (rest.size() == 1) break;
    const char second = rest[1];
    if (second == kEsc) {
      ready_.emplace_back(1, kEsc);  // the first ESC stood alone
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
