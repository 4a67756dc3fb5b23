// The caller's escape sequences: dropped whole wherever the reads cut them, and what the caller
// types around them kept.
#include "doorkit/caller_escapes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/console/screen_text.h"

namespace gramble {
namespace {

// What a filter lets through of bytes fed as given: each piece at its time.
struct Piece {
  std::string bytes;
  std::int64_t at_ms;
};
std::string Typed(const std::vector<Piece>& pieces) {
  CallerEscapeFilter filter;
  std::string typed;
  for (const Piece& piece : pieces) {
    for (const char c : piece.bytes) {
      if (const auto byte = filter.Feed(static_cast<unsigned char>(c), piece.at_ms)) {
        typed += static_cast<char>(*byte);
      }
    }
  }
  return typed;
}

TEST(CallerEscapeFilter, SequencesAreDroppedWholeWhereverTheReadsCutThem) {
  const struct {
    const char* name;
    std::string sent;
    std::string typed;
  } cases[] = {
      {"Left", "\x1b[D", ""},
      {"Up in application mode", "\x1bOA", ""},
      {"F1", "\x1bOP", ""},
      {"F5", "\x1b[15~", ""},
      {"Delete", "\x1b[3~", ""},
      {"Ctrl-Right", "\x1b[1;5C", ""},
      {"F1 with a modifier after ESC O", "\x1bO5P", ""},
      {"a console's F1", "\x1b[[A", ""},
      {"the terminal's attributes", "\x1b[?1;2c", ""},
      {"a cursor report", "\x1b[24;80R", ""},
      {"a character set chosen", "\x1b(B", ""},
      {"an Alt-letter", "\x1bx", ""},
      {"keys among the letters", "w\x1b[Do\x1bOPr\x1b[3~d", "word"},
      {"two ESCs before a sequence", "\x1b\x1b[A", ""},
      {"ENTER after a lone ESC", "\x1b\r", "\r"},
      {"rub-outs after a lone ESC", "\x1b\x7f\x1b\b", "\x7f\b"},
      {"a sequence broken off by ENTER", "\x1b[12\r", "\r"},
      {"a broken one's letters after it",
       "\x1b[1\x7f"
       "ab",
       "\x7f"
       "ab"},
      {"a UTF-8 character", "\xC3\xA9", "\xC3\xA9"},
      {"text alone", "plain [A OP", "plain [A OP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Typed({{c.sent, 0}}), c.typed);
    // A read that ends anywhere, the rest coming a little later.
    for (std::size_t cut = 1; cut < c.sent.size(); ++cut) {
      SCOPED_TRACE(cut);
      EXPECT_EQ(Typed({{c.sent.substr(0, cut), 0}, {c.sent.substr(cut), 40}}), c.typed)
          << testing::Visible(c.sent);
    }
  }
}

TEST(CallerEscapeFilter, WhatComesAfterAPauseIsTyped) {
  constexpr int kLater = CallerEscapeFilter::kSequenceGapMs + 1;
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    std::string typed;
  } cases[] = {
      {"a lone ESC, then a word", {{"\x1b", 0}, {"OK", kLater}}, "OK"},
      {"a lone ESC, then a bracket", {{"\x1b", 0}, {"[A", kLater}}, "[A"},
      {"the same within the gap", {{"\x1b", 0}, {"OK", kLater - 1}}, ""},
      {"a sequence that stopped coming", {{"\x1b[1", 0}, {"2x", kLater}}, "2x"},
      {"each byte of one within the gap", {{"\x1b", 0}, {"[", 200}, {"3", 400}, {"~x", 600}}, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Typed(c.pieces), c.typed);
  }
}

}  // namespace
}  // namespace gramble
