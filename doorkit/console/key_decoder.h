// The local keyboard's bytes turned into PC key codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "doorkit/console/key.h"

namespace gramble {

// Turns terminal bytes into keys. A lone ESC is told from the start of a sequence by a short
// wait: it is delivered once kEscDelayMs have passed with no further byte.
class KeyDecoder {
 public:
  static constexpr int kEscDelayMs = 50;

  void Feed(std::string_view bytes, std::int64_t now_ms);
  // The next complete key, if any.
  std::optional<Key> Next(std::int64_t now_ms);
  // True while a partial sequence waits for more bytes or for the ESC delay.
  bool Pending() const;
  // Complete keys not yet taken.
  std::size_t ReadyKeys() const { return ready_.size(); }

 private:
  // Turns the complete keys at the front of buffer_ into ready_ keys.
  void Decode();
  // The wait is over: a lone ESC becomes a key, an unfinished sequence is dropped.
  void Expire();

  std::string buffer_;
  std::int64_t last_byte_ms_ = 0;
  std::deque<Key> ready_;
  // The rest of an overlong sequence is being skipped up to its final byte.
  bool discarding_ = false;
};

}  // namespace gramble
