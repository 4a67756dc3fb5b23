// The line editor as a table: keys typed from a start column, the answer and what the screens
// were told to show. In the keys "\b" is a backspace; in the actions "a" is an echoed
// character, "!" a bell, "<c" a cell rubbed out to column c ("<^80" on the row above),
// "[tail@c]" a wrap that blanks the tail from column c, "^c" the cursor up to column c.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/line_editor.h"

namespace gramble {
namespace {

std::string Shown(const std::vector<EditAction>& actions) {
  std::string out;
  for (const auto& a : actions) {
    switch (a.kind) {
      case EditAction::Kind::kEcho:
        out += a.text;
        break;
      case EditAction::Kind::kBell:
        out += "!";
        break;
      case EditAction::Kind::kRubOut:
        out += std::string("<") + (a.row_up ? "^" : "") + std::to_string(a.column);
        break;
      case EditAction::Kind::kWrap:
        out += "[" + a.text + "@" + std::to_string(a.column) + "]";
        break;
      case EditAction::Kind::kUnwrap:
        out += "^" + std::to_string(a.column);
        break;
    }
  }
  return out;
}

TEST(LineEditorTest, KeysGiveTheAnswerAndTheEcho) {
  const std::string long_line = std::string(20, 'x') + " " + std::string(18, 'y');  // 39 keys
  const struct {
    const char* name;
    int max_length;
    bool return_at_max;
    bool echo;
    int start_column;
    std::string keys;
    std::string answer;
    std::string shown;
    bool full;
  } cases[] = {
      {"typing", 0, false, true, 10, "cat", "cat", "cat", false},
      {"no echo", 0, false, false, 10, "cat", "cat", "", false},
      {"backspace rubs out the last character", 0, false, true, 10, "cab\bt", "cat", "cab<12t",
       false},
      {"backspace on an empty field does nothing", 0, false, true, 10, "\b\bok", "ok", "ok", false},
      {"a full field rings for each further key", 5, false, true, 10, "abcdefghij", "abcde",
       "abcde!!!!!", false},
      {"return at the maximum ends at the fifth key", 5, true, true, 10, "abcde", "abcde", "abcde",
       true},
      {"a blank before column 80 wraps the word being typed", 0, false, true, 41, long_line,
       long_line, long_line + "[yyyyyyyyyyyyyyyyyy@62]", false},
      {"without a blank nothing wraps and the cursor stays at 80", 0, false, true, 70,
       std::string(15, 'z') + "\b", std::string(14, 'z'), std::string(15, 'z') + "<79", false},
      {"rubbing out a wrapped word takes the line above back", 0, false, true, 41,
       long_line + std::string(19, '\b') + "z", std::string(20, 'x') + " z",
       long_line + "[yyyyyyyyyyyyyyyyyy@62]" + "<18<17<16<15<14<13<12<11<10<9<8<7<6<5<4<3<2<1" +
           "^62z",
       false},
      {"the maximum counts the wrapped lines", 25, false, true, 41, long_line,
       long_line.substr(0, 25), long_line.substr(0, 25) + std::string(14, '!'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor(c.max_length, c.return_at_max, c.echo, c.start_column);
    std::string shown;
    for (char key : c.keys) {
      if (editor.Full()) break;
      shown += Shown(key == '\b' ? editor.Backspace() : editor.Type(key));
    }
    EXPECT_EQ(editor.Answer(), c.answer);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(editor.Full(), c.full);
  }
}

TEST(LineEditorTest, RubbingOutFromColumnOneMovesToTheRowAbove) {
  LineEditor editor(0, false, true, 1);
  std::string wide(79, 'w');
  for (char c : wide) editor.Type(c);  // the cursor at 80, no blank: no wrap
  editor.Type('v');                    // still 80
  for (int i = 0; i < 79; ++i) editor.Backspace();
  EXPECT_EQ(Shown(editor.Backspace()), "<^80");
  EXPECT_EQ(editor.Answer(), "");
}

}  // namespace
}  // namespace gramble
