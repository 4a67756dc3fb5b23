// The caller's terminal for tests: what the door sends is read as a UTF-8 terminal or an 8-bit
// (code page 437) terminal reads it, onto a screen of code page 437 cells, and a cursor query
// is answered with where the cursor stands at that point. The UTF-8 terminal reads with the
// reverse of the kit's own table, so both terminals' screens compare cell for cell.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/cp437.h"
#include "doorkit/console/virtual_screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_port.h"

namespace gramble::testing {

// UTF-8 back to code page 437 bytes, a stream at a time: a character split between two calls
// is completed by the second. What no code page 437 byte stands for becomes '?', counted.
class Utf8ToCp437 {
 public:
  std::string Feed(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (!pending_.empty()) {
        if ((byte & 0xC0) == 0x80) {
          pending_ += c;
          if (pending_.size() == expected_) out += Lookup();
          continue;
        }
        Unknown(out);  // cut short; the byte starts afresh
      }
      if (byte < 0x80) {
        out += c;
        continue;
      }
      expected_ = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
      if (expected_ == 0) {
        Unknown(out);
      } else {
        pending_ = c;
      }
    }
    return out;
  }
  int UnknownCount() const { return unknown_; }

 private:
  char Lookup() {
    for (int ch = 128; ch < 256; ++ch) {
      if (Cp437ToUtf8(static_cast<std::uint8_t>(ch)) == pending_) {
        pending_.clear();
        return static_cast<char>(ch);
      }
    }
    pending_.clear();
    ++unknown_;
    return '?';
  }
  void Unknown(std::string& out) {
    pending_.clear();
    ++unknown_;
    out += '?';
  }

  std::string pending_;
  std::size_t expected_ = 0;
  int unknown_ = 0;
};

class CallerTerminal {
 public:
  // kEightBitC1: an 8-bit terminal that takes 0x80-0x9F as control codes and shows nothing for
  // them (an ISO-8859 terminal, xterm without UTF-8).
  enum Kind { kUtf8, kEightBit, kEightBitC1 };

  explicit CallerTerminal(Kind kind) : kind_(kind) {}

  // Takes the door's bytes onto the screen, answering each cursor query on port when answering.
  void Receive(std::string_view bytes, serial::FakePort& port) {
    Receive(bytes, [&port](const std::string& answer) { port.Feed(answer); });
  }

  // Every byte and cursor query received goes to this terminal.
  void Attach(serial::FakePort& port) {
    port.on_send = [this, &port](std::string_view bytes) { Receive(bytes, port); };
  }
  // The same on a slow line: each answer reaches the door delay_ms on the clock after its
  // query reached the terminal (it tells where the cursor stood then).
  void AttachAnsweringLate(serial::FakePort& port, FakeClock& clock, std::int64_t delay_ms) {
    port.on_send = [this, &clock, delay_ms](std::string_view bytes) {
      Receive(bytes, [&](const std::string& answer) {
        late_.emplace_back(clock.MonotonicMs() + delay_ms, answer);
      });
    };
    clock.on_advance = [this, &port](std::int64_t now) {
      while (!late_.empty() && late_.front().first <= now) {
        port.Feed(late_.front().second);
        late_.pop_front();
      }
      if (on_advance) on_advance(now);
    };
  }
  // With AttachAnsweringLate: what the caller does as the clock moves on.
  std::function<void(std::int64_t)> on_advance;
  bool AnswersDelivered() const { return late_.empty(); }

  VirtualScreen screen;
  Utf8ToCp437 decoder;
  // How many more cursor queries are answered, and the keys the caller types just before each.
  int answers = 1000;
  std::string typed_with_answer;

 private:
  void Show(std::string_view bytes) {
    if (kind_ == kUtf8) {
      screen.Write(decoder.Feed(bytes));
    } else if (kind_ == kEightBitC1) {
      std::string shown;
      for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 || byte > 0x9F) shown += c;
      }
      screen.Write(shown);
    } else {
      screen.Write(bytes);
    }
  }

  void Receive(std::string_view bytes, const std::function<void(const std::string&)>& answer) {
    static constexpr std::string_view kQuery = "\x1b[6n";
    for (;;) {
      const std::size_t at = bytes.find(kQuery);
      Show(bytes.substr(0, at));
      if (at == std::string_view::npos) return;
      if (answers > 0) {
        --answers;
        answer(typed_with_answer + "\x1b[" + std::to_string(screen.CursorRow()) + ";" +
               std::to_string(screen.CursorColumn()) + "R");
      }
      bytes.remove_prefix(at + kQuery.size());
    }
  }

  Kind kind_;
  std::deque<std::pair<std::int64_t, std::string>> late_;
};

}  // namespace gramble::testing
