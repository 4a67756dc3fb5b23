// The local console of a door with no terminal of its own, given one by a source while the
// session runs, and the bound on the keys it takes in.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/console/local_console.h"
#include "tests/support/fake_terminal.h"

namespace gramble {
namespace {

// A source whose terminal the test sets.
class FakeSource : public TerminalSource {
 public:
  int WaitHandle() const override { return 42; }
  Terminal* Poll() override { return attached; }
  Terminal* attached = nullptr;
};

Key Ext(int scan) { return Key::Extended(static_cast<std::uint8_t>(scan)); }

// Each new terminal is drawn the whole screen, the old one gets nothing more, and a sequence
// half typed on one is not finished by the next.
TEST(AttachedTerminalTest, ATerminalThatComesIsDrawnWholeAndOneThatGoesGetsNothing) {
  FakeSource source;
  FakeTerminal first(false);
  FakeTerminal second(false);
  LocalConsole console(nullptr);
  console.SetTerminalSource(&source);
  EXPECT_EQ(console.WaitHandle(), 42);
  EXPECT_FALSE(console.HasAttachedTerminal());
  console.Write("before anyone watched\a");
  console.Flush();

  source.attached = &first;
  console.Flush();
  EXPECT_TRUE(console.HasAttachedTerminal());
  EXPECT_TRUE(first.output.starts_with("\x1b[0m\x1b[2J")) << first.output;
  EXPECT_NE(first.output.find("before anyone watched"), std::string::npos);
  EXPECT_EQ(first.output.find('\a'), std::string::npos) << "a bell it never heard";
  first.input = "\x1b[1";
  EXPECT_EQ(console.ReadKey(0), std::nullopt);

  source.attached = &second;
  first.output.clear();
  console.Write(" and after");
  console.Flush();
  EXPECT_EQ(first.output, "");
  EXPECT_TRUE(second.output.starts_with("\x1b[0m\x1b[2J"));
  EXPECT_NE(second.output.find("before anyone watched and after"), std::string::npos);
  second.input = "5~x";
  EXPECT_EQ(console.ReadKey(1), Key::Char('5'));

  source.attached = nullptr;
  second.input = "\x1b[A";
  EXPECT_EQ(console.ReadKey(2), std::nullopt);
  EXPECT_FALSE(console.HasAttachedTerminal());
  source.attached = &second;
  EXPECT_EQ(console.ReadKey(3), Ext(72));
}

// A terminal sending without end: the console takes in a bounded amount per key read and per
// discard, and every key still comes in its order.
TEST(AttachedTerminalTest, AFloodOfKeysIsTakenInAsTheDoorUsesThem) {
  FakeTerminal terminal;
  std::string flood;
  for (int i = 0; i < 1 << 20; ++i) flood += static_cast<char>('a' + i % 26);
  terminal.input = flood;
  LocalConsole console(&terminal);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(console.ReadKey(0), Key::Char(static_cast<char>('a' + i % 26))) << i;
  }
  EXPECT_GT(terminal.input.size(), flood.size() - 4096);
  console.FlushKeys(0);
  EXPECT_GT(terminal.input.size(), flood.size() - 128 * 1024);
  EXPECT_LT(terminal.input.size(), flood.size() - 1000);
}

}  // namespace
}  // namespace gramble
