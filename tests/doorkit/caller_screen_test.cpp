// The caller's screen kept with the fewest bytes. Output routines are played on the kit and,
// beside it, as the full sequences of the same calls (a reference written out here); both
// are rendered on the kit's own screen and must show the same whenever the door waits. The
// table's cases name the bytes their last call sends; random calls try the rest.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/console/screen_text.h"
#include "tests/support/kit_fixture.h"

namespace gramble {
namespace {

using testing::E;
using testing::Visible;

// The output routines a case calls. Texts always name their row and column.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Text(const std::string& text, const TextOptions& o) = 0;
  virtual void Clear(int background) = 0;
  virtual void EraseLine(int row, int column) = 0;
  virtual void EraseSpan(int row, int column, int length) = 0;
  virtual void LineEnd() = 0;
  // The door waits for the caller.
  virtual void Wait() = 0;
};

// The full sequences of each call, with the kit's cursor kept as the kit keeps it.
class FullSequences : public Output {
 public:
  explicit FullSequences(bool color_on = true) : color_on_(color_on) {}
  void Text(const std::string& text, const TextOptions& o) override {
    const MarkedText marked = ApplyColorCodes(text, o.fg, o.bg, o.blink, o.codes, color_on_);
    bytes += Position(o.row, o.col) + (color_on_ ? marked.colored : marked.plain) + E("[0m");
    row_ = o.row;
  }
  void Clear(int background) override {
    bytes += AnsiColor(color_on_, 15, background).Joined() + E("[2J");
    row_ = 1;
  }
  void EraseLine(int row, int column) override { Erase(row, column, E("[0K")); }
  void EraseSpan(int row, int column, int length) override {
    if (column + length <= kScreenColumns) Erase(row, column, std::string(length, ' '));
  }
  void LineEnd() override {
    bytes += "\r\n";
    if (++row_ > kLastDoorRow) {
      row_ = kLastDoorRow;
      bytes += "\r\n";
    }
  }
  void Wait() override {}

  std::string bytes;

 private:
  void Erase(int row, int column, const std::string& erase) {
    const std::string white = AnsiColor(color_on_, 15, 0).Joined();
    const std::string empty = Position(row, column) + white + E("[0m");
    bytes += empty + white + erase + empty;
    row_ = row;
  }
  static std::string Position(int row, int col) {
    return E("[" + std::to_string(row) + ";" + std::to_string(col) + "f");
  }
  bool color_on_;
  int row_ = 1;
};

class KitOutput : public Output {
 public:
  explicit KitOutput(Kit& kit) : kit_(kit) {}
  void Text(const std::string& text, const TextOptions& o) override { DisplayText(kit_, text, o); }
  void Clear(int background) override { ClearScreen(kit_, background); }
  void EraseLine(int row, int column) override { ClearLine(kit_, row, column, 0); }
  void EraseSpan(int row, int column, int length) override {
    ClearSpan(kit_, row, column, length, 0);
  }
  void LineEnd() override { NewLine(kit_, 1); }
  void Wait() override { WaitSeconds(kit_, 0); }

 private:
  Kit& kit_;
};

// Every cell as the caller sees it (a blank shows its background and blink only), and the
// cursor.
std::string Seen(const VirtualScreen& screen) {
  std::string text;
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    text += screen.RowText(row) + " |";
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      const Cell cell = screen.At(row, col);
      text += std::to_string(cell.ch == ' ' ? cell.attr & 0xF0 : cell.attr) + ",";
    }
    text += '\n';
  }
  return text + "cursor " + std::to_string(screen.CursorRow()) + "," +
         std::to_string(screen.CursorColumn());
}

TextOptions Place(int row, int col, int fg = 15, bool codes = false) {
  return {.fg = fg, .row = row, .col = col, .codes = codes};
}

struct Case {
  const char* name;
  std::function<void(Output&)> before;
  std::function<void(Output&)> step;
  std::string sent;  // by the step
};

using CallerScreenTest = testing::KitTest;

TEST(CallerScreen, SendsOnlyWhatChangesTheScreen) {
  const std::string prompt = "Form WORD or Option: ";
  const Case cases[] = {
      {"the same text again sends nothing",
       [](Output& o) {
         o.Clear(0);
         o.Text("hello", Place(3, 5, 11));
       },
       [](Output& o) { o.Text("hello", Place(3, 5, 11)); }, ""},
      {"a text where the last one ended needs no move",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(2, 1, 11));
       },
       [](Output& o) { o.Text("cd", Place(2, 3, 11)); }, "cd"},
      {"another colour sends only what changes",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(2, 1, 11));
       },
       [](Output& o) { o.Text("cd", Place(2, 3, 14)); }, E("[33mcd")},
      {"a bright colour to a dark one takes a reset",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(2, 1, 11));
       },
       [](Output& o) { o.Text("cd", Place(2, 3, 3)); }, E("[0;36mcd")},
      {"blinking and back",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(2, 1, 12));
       },
       [](Output& o) { o.Text("(%}E})", Place(2, 3, 12, true)); },
       "(" + E("[5;37mE") + E("[0;1;31m)")},
      {"two blanks ahead are written rather than moved over",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(2, 1));
       },
       [](Output& o) { o.Text("x", Place(2, 5)); }, "  x"},
      {"further along the row, a move forward",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(2, 1));
       },
       [](Output& o) { o.Text("x", Place(2, 40)); }, E("[37Cx")},
      {"the start of the next row, a line end",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(2, 1));
       },
       [](Output& o) { o.Text("x", Place(3, 1)); }, "\r\nx"},
      {"blanks over blanks are not sent", [](Output& o) { o.Clear(0); },
       [](Output& o) { o.Text("   7", Place(4, 54, 10)); }, E("[4;57H") + E("[32m7")},
      {"erasing a blank row sends nothing", [](Output& o) { o.Clear(0); },
       [](Output& o) { o.EraseLine(19, 1); }, ""},
      {"the same prompt after an erase: only the answer after it goes",
       [&](Output& o) {
         o.Clear(0);
         o.Text(prompt, Place(19, 11, 11));
         o.Text("CAT", Place(19, 32, 14));
       },
       [&](Output& o) {
         o.EraseLine(19, 1);
         o.Text(prompt, Place(19, 11, 11));
       },
       E("[3D") + E("[37m") + E("[K")},
      {"a clear of a clear screen sends nothing", [](Output& o) { o.Clear(1); },
       [](Output& o) { o.Clear(1); }, ""},
      {"the cursor goes where the full sequences leave it once the door waits",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(2, 1));
       },
       [](Output& o) {
         o.Text("", Place(10, 20));
         o.Wait();
       },
       E("[10;20H")},
      {"after the last column a text is positioned in full",
       [](Output& o) {
         o.Clear(0);
         o.Text("xy", Place(5, 79));
       },
       [](Output& o) { o.Text("z", Place(5, 1)); }, E("[5Hz")},
      {"line ends at the bottom row go as they are",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(23, 1));
       },
       [](Output& o) { o.LineEnd(); }, "\r\n\r\n"},
      {"a text with a control character goes as it is", [](Output& o) { o.Clear(0); },
       [](Output& o) { o.Text("a\tb", Place(3, 3)); }, E("[3;3f") + E("[1;37;40ma\tb") + E("[0m")},
      {"after it nothing is taken as known",
       [](Output& o) {
         o.Clear(0);
         o.Text("ab", Place(2, 1));
         o.Text("a\tb", Place(3, 3));
       },
       [](Output& o) { o.Text("ab", Place(2, 1)); }, E("[2H") + E("[0;1mab")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeKit fake({2026, 6, 15, 12, 0, 0});
    fake.Begin();
    KitOutput kit_output(fake.kit);
    FullSequences full;
    for (Output* o : std::initializer_list<Output*>{&kit_output, &full}) c.before(*o);
    const std::string before = fake.port.TakeSent();
    c.step(kit_output);
    const std::string step = fake.port.TakeSent();
    kit_output.Wait();
    c.step(full);
    EXPECT_EQ(Visible(step), Visible(c.sent));
    const std::string sent_bytes = before + step + fake.port.TakeSent();
    VirtualScreen sent, reference;
    sent.Write(sent_bytes);
    reference.Write(full.bytes);
    EXPECT_EQ(Seen(sent), Seen(reference));
    EXPECT_LT(sent_bytes.size(), full.bytes.size());
  }
}

// Many random calls, texts of letters, blanks, markup and now and then a control character,
// anywhere on the screen and past its edge: at every wait the caller sees what the full
// sequences show.
TEST(CallerScreen, RandomOutputLooksTheSameAtEveryWait) {
  for (const bool color_on : {true, false}) {
    SCOPED_TRACE(color_on ? "colour" : "no colour");
    std::mt19937 random(color_on ? 12 : 34);
    auto pick = [&](int from, int to) {
      return std::uniform_int_distribution<int>(from, to)(random);
    };
    const std::string characters = "abcXYZ      @@^^{{}}||~~``**%%.\xb0\xdb";
    const char controls[] = {'\t', '\b', '\a', '\x1b'};
    testing::FakeKit fake({2026, 6, 15, 12, 0, 0});
    fake.Begin();
    fake.caller.ColorOn = color_on ? -1 : 0;
    KitOutput kit_output(fake.kit);
    FullSequences full(color_on);
    VirtualScreen sent, reference;
    std::size_t sent_bytes = 0, full_bytes = 0;
    for (int call = 0; call < 20000; ++call) {
      const int kind = pick(0, 19);
      std::function<void(Output&)> step;
      if (kind < 12) {
        std::string text;
        for (int n = pick(0, 12); n > 0; --n) text += characters[pick(0, characters.size() - 1)];
        if (pick(0, 40) == 0)
          text.insert(text.begin() + pick(0, text.size()), controls[pick(0, 3)]);
        const TextOptions o{.fg = pick(0, 15),
                            .bg = pick(0, 7),
                            .blink = pick(0, 5) == 0,
                            .row = pick(1, 23),
                            .col = pick(1, 80),
                            .codes = pick(0, 1) == 1};
        step = [=](Output& out) { out.Text(text, o); };
      } else if (kind < 14) {
        const int row = pick(1, 23), col = pick(1, 80);
        step = [=](Output& out) { out.EraseLine(row, col); };
      } else if (kind < 15) {
        const int row = pick(1, 23), col = pick(1, 80), length = pick(0, 12);
        step = [=](Output& out) { out.EraseSpan(row, col, length); };
      } else if (kind < 16) {
        const int background = pick(0, 7);
        step = [=](Output& out) { out.Clear(background); };
      } else if (kind < 17) {
        step = [](Output& out) { out.LineEnd(); };
      } else {
        step = [](Output& out) { out.Wait(); };
      }
      step(kit_output);
      step(full);
      const std::string bytes = fake.port.TakeSent();
      sent.Write(bytes);
      sent_bytes += bytes.size();
      reference.Write(full.bytes);
      full_bytes += full.bytes.size();
      full.bytes.clear();
      if (kind < 17) continue;
      ASSERT_EQ(Seen(sent), Seen(reference)) << "after call " << call;
    }
    EXPECT_LT(sent_bytes, full_bytes);
  }
}

TEST_F(CallerScreenTest, TheIdleWindowsPortResetForgetsTheScreen) {
  ClearScreen(kit, 0);
  DisplayText(kit, "hello", {.row = 3, .col = 5});
  port.TakeSent();
  kit.LastActivity = KitSecondsOfDay(kit) - 50;
  CheckTime(kit);
  EXPECT_EQ(port.OpenCount(), 2);
  DisplayText(kit, "hello", {.row = 3, .col = 5});
  EXPECT_NE(port.TakeSent().find("hello"), std::string::npos);
}

}  // namespace
}  // namespace gramble
