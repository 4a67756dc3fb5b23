// The sysop's local console: the virtual screen, mirrored to the sysop's terminal when there is
// one, and the local keyboard with the terminal's escape sequences turned into PC key codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "doorkit/console/key_decoder.h"
#include "doorkit/console/terminal.h"
#include "doorkit/console/terminal_source.h"
#include "doorkit/console/virtual_screen.h"

namespace gramble {

class ScreenWriter;

// The local screen and keyboard. Output goes to the virtual screen and, at Flush, the changed
// cells are drawn on the sysop's terminal.
class LocalConsole {
 public:
  // terminal may be null: the screen is kept (box shadows read it back), nothing is shown and
  // no key arrives.
  explicit LocalConsole(Terminal* terminal);
  ~LocalConsole();
  LocalConsole(const LocalConsole&) = delete;
  LocalConsole& operator=(const LocalConsole&) = delete;

  VirtualScreen& Screen() { return screen_; }
  const VirtualScreen& Screen() const { return screen_; }
  // For a console without a terminal of its own: a terminal the source attaches is shown the
  // whole screen at once, and its keys are read as the local keyboard's until it goes.
  void SetTerminalSource(TerminalSource* source);
  // A terminal of the source is attached now.
  bool HasAttachedTerminal() const { return source_ != nullptr && terminal_ != nullptr; }

  void Write(std::string_view bytes) { screen_.Write(bytes); }
  // Brings the sysop's terminal up to date with the virtual screen (on a terminal shorter than
  // the screen, all but its last row), waiting at most
  // kMirrorWaitMs for it, and not at all once the stop check answers true. When the terminal
  // did not take the whole frame, the next Flush draws the whole screen again.
  void Flush();
  // Clears the sysop's terminal and draws the whole screen again at the next Flush.
  void Invalidate();
  // The local display switched off (F9, a drop file that says so) shows the sysop's terminal
  // and a watcher's a blank screen, while the screen itself keeps up with the door, so that a
  // screen saved and restored, or the display switched back on, shows what the caller sees.
  // Switched on, the next Flush draws the whole screen again.
  void SetDisplayed(bool displayed);
  // The kit installs its hang-up-signal test here: a door that is stopping does not wait for
  // the sysop's terminal at all.
  void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }

  // The most a Flush waits for the sysop's terminal: the mirror must never hold the caller.
  static constexpr int kMirrorWaitMs = 100;
  // Runs a program on a cleared sysop's terminal in its normal mode; raw mode comes back after
  // it, and the next Flush draws the whole screen again. 0, or the errno that kept it from
  // starting (ENOTTY without a terminal).
  int RunProgram(const std::string& program);

  // The next local key, or nullopt.
  std::optional<Key> ReadKey(std::int64_t now_ms);
  // Discards typed-ahead keys.
  void FlushKeys(std::int64_t now_ms);
  int WaitHandle() const;
  // A partial key sequence is waiting: check again within KeyDecoder::kEscDelayMs.
  bool KeyPending() const { return decoder_.Pending(); }

 private:
  // Takes in what the terminal sent; the bytes taken.
  std::size_t ReadTerminal(std::int64_t now_ms);
  // Takes the source's terminal when it changed.
  void FollowSource();
  int MirrorWaitMs() const { return stop_ && stop_() ? 0 : kMirrorWaitMs; }

  VirtualScreen screen_;
  Terminal* terminal_;
  TerminalSource* source_ = nullptr;
  std::function<bool()> stop_;
  KeyDecoder decoder_;
  // Draws the screen on whichever terminal is attached, knowing what that terminal shows.
  std::unique_ptr<ScreenWriter> writer_;
  bool displayed_ = true;
  // What the terminal shows while the display is off.
  VirtualScreen blank_;
};

}  // namespace gramble
