#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/console/key_decoder.h"
#include "tests/console/screen_text.h"

namespace gramble {
namespace {

using testing::E;
using testing::Visible;

// A key written as the DOS keyboard gave it: a character, or NUL and the scan code.
using KeyBytes = std::string;

KeyBytes Ext(int scan) { return KeyBytes{'\0', static_cast<char>(scan)}; }

KeyBytes BytesOf(const Key& key) { return key.IsExtended() ? Ext(key.scan) : KeyBytes(1, key.ch); }

// Every key the decoder gives up to `now_ms`.
std::vector<KeyBytes> Drain(KeyDecoder& decoder, std::int64_t now_ms) {
  std::vector<KeyBytes> keys;
  while (std::optional<Key> key = decoder.Next(now_ms)) keys.push_back(BytesOf(*key));
  return keys;
}

std::string Show(const std::vector<KeyBytes>& keys) {
  std::string text;
  for (const KeyBytes& key : keys) text += "[" + Visible(key) + "]";
  return text;
}

TEST(KeyDecoderTest, EverySequenceInTheTableIsItsKeyAtOnce) {
  struct Case {
    std::string bytes;
    KeyBytes key;
  };
  const std::vector<Case> cases = {
      {E("[A"), Ext(72)},
      {E("[B"), Ext(80)},
      {E("[C"), Ext(77)},
      {E("[D"), Ext(75)},
      {E("OA"), Ext(72)},
      {E("OB"), Ext(80)},
      {E("OC"), Ext(77)},
      {E("OD"), Ext(75)},
      {E("[H"), Ext(71)},
      {E("OH"), Ext(71)},
      {E("[1~"), Ext(71)},
      {E("[7~"), Ext(71)},
      {E("[F"), Ext(79)},
      {E("OF"), Ext(79)},
      {E("[4~"), Ext(79)},
      {E("[8~"), Ext(79)},
      {E("[5~"), Ext(73)},
      {E("[6~"), Ext(81)},
      {E("[2~"), Ext(82)},
      {E("[3~"), Ext(83)},
      {E("OP"), Ext(59)},
      {E("OQ"), Ext(60)},
      {E("OR"), Ext(61)},
      {E("OS"), Ext(62)},
      {E("[11~"), Ext(59)},
      {E("[12~"), Ext(60)},
      {E("[13~"), Ext(61)},
      {E("[14~"), Ext(62)},
      {E("[[A"), Ext(59)},
      {E("[[B"), Ext(60)},
      {E("[[C"), Ext(61)},
      {E("[[D"), Ext(62)},
      {E("[[E"), Ext(63)},
      {E("[15~"), Ext(63)},
      {E("[17~"), Ext(64)},
      {E("[18~"), Ext(65)},
      {E("[19~"), Ext(66)},
      {E("[20~"), Ext(67)},
      {E("[21~"), Ext(68)},
      // xterm's modified keys are their base key.
      {E("[1;2P"), Ext(59)},
      {E("[1;5S"), Ext(62)},
      {E("[15;5~"), Ext(63)},
      {E("[21;2~"), Ext(68)},
      {E("[1;5A"), Ext(72)},
      {E("[1;3H"), Ext(71)},
      {E("[3;5~"), Ext(83)},
      {E("O2Q"), Ext(60)},
      // Plain bytes are keys of their own.
      {"a", "a"},
      {"\r", "\r"},
      {"\x7f", "\x7f"},
      {"\b", "\b"},
      {"\x03", "\x03"},
      {"\t", "\t"},
      {"\xe9", "\xe9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.bytes));
    KeyDecoder decoder;
    decoder.Feed(c.bytes, 1000);
    EXPECT_EQ(Show(Drain(decoder, 1000)), Show({c.key}));
    EXPECT_FALSE(decoder.Pending());
  }
}

TEST(KeyDecoderTest, SysopKeysAsTheCommonTerminalsSendThem) {
  // The keys the sysop uses, as the README lists them for each terminal.
  struct SysopKey {
    const char* name;
    int scan;
  };
  const SysopKey up{"Up", 72}, down{"Down", 80}, right{"Right", 77}, left{"Left", 75},
      home{"Home", 71}, f3{"F3", 61}, f4{"F4", 62}, f5{"F5", 63}, f7{"F7", 65}, f8{"F8", 66},
      f9{"F9", 67}, f10{"F10", 68}, alt_x{"Alt-X", 45}, alt_n{"Alt-N", 49};
  struct Case {
    const char* terminal;
    SysopKey key;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"xterm", up, E("[A")},
      {"xterm", down, E("[B")},
      {"xterm", right, E("[C")},
      {"xterm", left, E("[D")},
      {"xterm application", up, E("OA")},
      {"xterm application", left, E("OD")},
      {"xterm", home, E("[H")},
      {"xterm application", home, E("OH")},
      {"xterm", f3, E("OR")},
      {"xterm", f4, E("OS")},
      {"xterm", f5, E("[15~")},
      {"xterm", f7, E("[18~")},
      {"xterm", f8, E("[19~")},
      {"xterm", f9, E("[20~")},
      {"xterm", f10, E("[21~")},
      {"xterm", alt_x, E("x")},
      {"xterm", alt_n, E("n")},
      {"Linux console", up, E("[A")},
      {"Linux console", home, E("[1~")},
      {"Linux console", f3, E("[[C")},
      {"Linux console", f4, E("[[D")},
      {"Linux console", f5, E("[[E")},
      {"Linux console", f7, E("[18~")},
      {"Linux console", f10, E("[21~")},
      {"Linux console", alt_x, E("x")},
      {"tmux, screen", up, E("OA")},
      {"tmux, screen", home, E("[1~")},
      {"tmux, screen", f3, E("OR")},
      {"tmux, screen", f5, E("[15~")},
      {"tmux, screen", f8, E("[19~")},
      {"tmux, screen", alt_n, E("n")},
      {"rxvt", home, E("[7~")},
      {"rxvt", f3, E("[13~")},
      {"rxvt", f4, E("[14~")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " " + c.key.name);
    KeyDecoder decoder;
    decoder.Feed(c.bytes, 0);
    EXPECT_EQ(Show(Drain(decoder, 0)), Show({Ext(c.key.scan)}));
  }
}

TEST(KeyDecoderTest, AltLettersInEitherCase) {
  // The PC's scan codes run along the keyboard's letter rows.
  struct Row {
    std::string letters;
    int first_scan;
  };
  for (const Row& row : {Row{"QWERTYUIOP", 16}, Row{"ASDFGHJKL", 30}, Row{"ZXCVBNM", 44}}) {
    for (std::size_t i = 0; i < row.letters.size(); ++i) {
      const char upper = row.letters[i];
      const char lower = static_cast<char>(upper - 'A' + 'a');
      for (const char letter : {upper, lower}) {
        SCOPED_TRACE(std::string("Alt-") + letter);
        KeyDecoder decoder;
        decoder.Feed(E(std::string(1, letter)), 0);
        // ESC O starts a sequence too: Alt-Shift-O is only known once nothing follows.
        std::vector<KeyBytes> keys = Drain(decoder, 0);
        if (keys.empty()) keys = Drain(decoder, KeyDecoder::kEscDelayMs);
        EXPECT_EQ(Show(keys), Show({Ext(row.first_scan + static_cast<int>(i))}));
      }
    }
  }
}

TEST(KeyDecoderTest, LoneEscapeOnlyAfterTheDelay) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 1000);
  EXPECT_FALSE(decoder.Next(1000));
  EXPECT_TRUE(decoder.Pending());
  EXPECT_FALSE(decoder.Next(1000 + KeyDecoder::kEscDelayMs - 1));
  EXPECT_EQ(decoder.Next(1000 + KeyDecoder::kEscDelayMs), Key::Char('\x1b'));
  EXPECT_FALSE(decoder.Pending());
  EXPECT_FALSE(decoder.Next(5000));
}

TEST(KeyDecoderTest, SequenceArrivingByteByByteIsNeverEscape) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0);
  EXPECT_FALSE(decoder.Next(20));
  decoder.Feed("[", 40);
  EXPECT_FALSE(decoder.Next(80));
  decoder.Feed("A", 85);
  EXPECT_EQ(Show(Drain(decoder, 85)), Show({Ext(72)}));
  EXPECT_EQ(Show(Drain(decoder, 1000)), "");
}

TEST(KeyDecoderTest, KeysAroundEscapes) {
  struct Step {
    std::string bytes;
    std::int64_t at_ms;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<KeyBytes> keys;  // everything delivered, the last wait included
  };
  const std::vector<Case> cases = {
      {"escape, then a late key", {{"\x1b", 0}, {"x", 60}}, {"\x1b", "x"}},
      {"escape, then a late bracket", {{"\x1b", 0}, {"[A", 60}}, {"\x1b", "[", "A"}},
      {"two escapes, then arrow", {{"\x1b" + E("[A"), 0}}, {"\x1b", Ext(72)}},
      {"keys around a sequence", {{"ab" + E("[B") + "c", 0}}, {"a", "b", Ext(80), "c"}},
      {"sequence split over feeds", {{"\x1b[1", 0}, {"5", 10}, {"~", 20}}, {Ext(63)}},
      {"unfinished sequence dropped", {{"\x1b[1", 0}, {"x", 100}}, {"x"}},
      {"unknown sequence dropped", {{E("[99~") + "x", 0}}, {"x"}},
      {"unknown final dropped", {{E("[1;2y") + E("OZ") + "x", 0}}, {"x"}},
      {"escape and a digit dropped", {{E("1") + "x", 0}}, {"x"}},
      {"broken off by a control", {{E("[1") + "\r", 0}}, {"\r"}},
      {"complete but too long", {{E("[1;2;3;4;5;6;7;8;9A") + "x", 0}}, {"x"}},
      {"runs on and on", {{E("[") + std::string(40, '1') + "~x", 0}}, {"x"}},
      {"runs on over several feeds",
       {{E("[") + std::string(20, '2'), 0}, {std::string(20, '3'), 5}, {"4;5~y", 10}},
       {"y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    std::vector<KeyBytes> keys;
    for (const Step& step : c.steps) {
      decoder.Feed(step.bytes, step.at_ms);
      for (const KeyBytes& key : Drain(decoder, step.at_ms)) keys.push_back(key);
    }
    for (const KeyBytes& key : Drain(decoder, 10'000)) keys.push_back(key);
    EXPECT_EQ(Show(keys), Show(c.keys));
    EXPECT_FALSE(decoder.Pending());
  }
}

TEST(KeyDecoderTest, AnySplitOfAStreamGivesTheSameKeys) {
  const std::string stream =
      "go" + E("[A") + E("OP") + E("[15;5~") + E("x") + "\r" + E("[[E") + E("[6~") + "!";
  const std::vector<KeyBytes> expected = {"g",     "o",  Ext(72), Ext(59), Ext(63),
                                          Ext(45), "\r", Ext(63), Ext(81), "!"};
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    KeyDecoder decoder;
    decoder.Feed(stream.substr(0, split), 0);
    std::vector<KeyBytes> keys = Drain(decoder, 10);
    decoder.Feed(stream.substr(split), 20);
    for (const KeyBytes& key : Drain(decoder, 20)) keys.push_back(key);
    ASSERT_EQ(Show(keys), Show(expected));
  }
}

}  // namespace
}  // namespace gramble
