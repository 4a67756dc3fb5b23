// The kit on fake platform pieces as a test fixture. Tests type as the caller with port.Feed
// and as the sysop with terminal.input, and read what the caller got with TakeSent() or see
// it on CallerScreen(): both first send what the kit holds back until it waits, as a wait
// would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_kit.h"

namespace gramble::testing {

// Something typed by the caller on the line or by the sysop at the local keyboard, not before
// at_ms on the clock.
struct Typed {
  enum Side { kCaller, kSysop } side;
  std::string bytes;
  std::int64_t at_ms = 0;
};

class KitTest : public ::testing::Test {
 protected:
  explicit KitTest(LocalTime start = {2026, 6, 15, 12, 0, 0}) : fake_(start) {}

  void SetUp() override {
    fake_.Begin();
    port.on_send = [this](std::string_view bytes) { caller_screen_.Write(bytes); };
  }

  // Runs f, which must end the session; returns the exit code.
  template <typename F>
  int EndsSession(F&& f) {
    try {
      f();
    } catch (const SessionEnd& end) {
      return end.ExitCode();
    }
    ADD_FAILURE() << "the session did not end";
    return -1;
  }

  // The caller's answers, one each time the door waits for a key with nothing typed
  // (FakeClock::WaitsForAKey tells that wait from a pause): answers typed ahead would be
  // lost to the flush before each question.
  void Script(std::vector<std::string> answers) {
    script_ = std::move(answers);
    next_answer_ = 0;
    clock.on_advance = [this](std::int64_t) {
      const bool waiting_for_a_key = clock.WaitsForAKey();
      if (waiting_for_a_key && port.PendingInput() == 0 && next_answer_ < script_.size()) {
        port.Feed(script_[next_answer_++]);
      }
    };
  }
  bool ScriptDone() const { return next_answer_ == script_.size(); }
  std::size_t AnswersTaken() const { return next_answer_; }
  // Types each entry in turn once the door waits for a key and has read everything typed before
  // (a lone ESC included), so that keys of both sides arrive in a known order.
  void ScriptKeys(std::vector<Typed> keys) {
    keys_ = std::move(keys);
    next_key_ = 0;
    clock.on_advance = [this](std::int64_t now) {
      const bool waiting_for_a_key = clock.WaitsForAKey();
      if (!waiting_for_a_key || next_key_ >= keys_.size() || now < keys_[next_key_].at_ms) return;
      if (port.PendingInput() != 0 || !terminal.input.empty() || console.KeyPending()) return;
      const Typed& key = keys_[next_key_++];
      if (key.side == Typed::kCaller) {
        port.Feed(key.bytes);
      } else {
        terminal.input += key.bytes;
      }
    };
  }
  bool KeysDone() const { return next_key_ == keys_.size(); }

  std::string Row(int row) const { return console.Screen().RowText(row); }
  const Cell& At(int row, int col) const { return console.Screen().At(row, col); }
  // What the caller got since the last take, with what the kit still held sent first.
  std::string TakeSent() {
    Present(kit);
    return port.TakeSent();
  }
  // The caller's terminal: everything sent to the caller since the session began, rendered.
  const VirtualScreen& CallerScreen() {
    Present(kit);
    return caller_screen_;
  }
  std::string CallerRow(int row) { return CallerScreen().RowText(row); }
  // The sysop's terminal: everything the console drew on it since the session began, rendered.
  VirtualScreen SysopTerminal() {
    console.Flush();
    VirtualScreen shown;
    shown.Write(terminal.output);
    return shown;
  }

  FakeKit fake_;
  CallerInfo& caller = fake_.caller;
  serial::FakePort& port = fake_.port;
  FakeTerminal& terminal = fake_.terminal;
  LocalConsole& console = fake_.console;
  FakeClock& clock = fake_.clock;
  Kit& kit = fake_.kit;

 private:
  VirtualScreen caller_screen_;
  std::vector<std::string> script_;
  std::size_t next_answer_ = 0;
  std::vector<Typed> keys_;
  std::size_t next_key_ = 0;
};

// Counts the occurrences of needle in haystack.
inline int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

}  // namespace gramble::testing
