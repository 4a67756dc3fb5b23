// The sysop's local console: an 80x25 PC text screen of character/attribute cells that
// interprets the ANSI sequences the kit writes, mirrored to the sysop's terminal when there is
// one, and the local keyboard with the terminal's escape sequences turned into PC key codes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"

namespace gramble {

// One screen cell: a code page 437 character and a PC attribute
// (background * 16 + foreground, plus 128 for blinking).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

inline constexpr std::uint8_t MakeAttribute(int fg, int bg, bool blink = false) {
  return static_cast<std::uint8_t>(((bg & 7) << 4) | (fg & 15) | (blink ? 128 : 0));
}

// PC colour n (blue is 1) is ANSI colour kPcAnsiColor[n] (red is 1), and back: the mapping
// swaps red and blue, so it is its own inverse.
inline constexpr std::array<std::uint8_t, 8> kPcAnsiColor = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC text screen, fed with text and ANSI sequences (cursor position, cursor moves,
// save/restore, SGR colours and blink, erase display and line). Pure: bytes in, cells out.
class VirtualScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  VirtualScreen();
  ~VirtualScreen();
  // Copies are independent screens (a saved screen does not follow the live one).
  VirtualScreen(const VirtualScreen& other);
  VirtualScreen& operator=(const VirtualScreen& other);
  VirtualScreen(VirtualScreen&& other) noexcept;
  VirtualScreen& operator=(VirtualScreen&& other) noexcept;

  // Text and ANSI sequences; a sequence split across two calls is completed by the second.
  void Write(std::string_view bytes);

  // Rows 1..kRows and columns 1..kCols; values outside are held to the screen.
  void MoveCursor(int row, int col);
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const;
  void SetCursorVisible(bool visible);

  void SetAttribute(std::uint8_t attr);
  std::uint8_t Attribute() const;

  // The rows that scroll when a line end passes the bottom and that a clear empties
  // (rows 1..23 while the status lines are kept, the whole screen otherwise).
  void SetTextWindow(int top, int bottom);
  int WindowTop() const;
  int WindowBottom() const;

  // Blanks the text window in the current attribute and homes the cursor to its top-left.
  void ClearWindow();
  // Writes one cell without moving the cursor (the status lines, restored screens).
  void PutCell(int row, int col, Cell cell);
  const Cell& At(int row, int col) const;

  // The row's 80 characters as bytes, trailing blanks kept (for tests and logs).
  std::string RowText(int row) const;
  // How many bells (character 7) were written; the mirror rings the sysop's terminal.
  int Bells() const;
  // How many times the text window scrolled up by a row, and was cleared: a writer that
  // brings a terminal up to date follows them with the same moves on the terminal.
  int Scrolls() const;
  int Clears() const;
  // The last column was just written: the next printable character wraps first.
  bool PendingWrap() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The sysop's terminal: raw bytes both ways.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Writes bytes, waiting at most wait_ms in all for the terminal to take them; what it has not
  // taken by then is dropped. False when bytes were dropped: a terminal that stopped reading
  // never holds the door.
  virtual bool Write(std::string_view bytes, int wait_ms) = 0;
  // What is waiting, at most n bytes; never blocks. 0 when nothing waits.
  virtual std::size_t Read(char* buffer, std::size_t n) = 0;
  // Polls readable when a key arrives; -1 when there is nothing to wait on.
  virtual int WaitHandle() const = 0;
  // Whether code page 437 must be shown as UTF-8.
  virtual bool Utf8() const = 0;
  // The terminal's height in rows; 0 when it is not known.
  virtual int Rows() const { return 0; }
  // The settings the terminal had before the door, for another program to run on it, and raw
  // mode again afterwards.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // Runs a program (found on PATH when the name has no slash) on the terminal and waits for it
  // to end. 0, or the errno that kept it from starting.
  virtual int RunProgram(const std::string& program) = 0;
};

// The process's own terminal (standard input and output) in raw mode, with its settings
// restored when the object goes and on a fatal signal. nullptr when standard output is not a
// terminal. A terminal that stops reading is waited for on the clock.
std::unique_ptr<Terminal> OpenSysopTerminal(Clock& clock);
// Whether the locale's character set, as the C library would pick it, is UTF-8.
bool LocaleIsUtf8();

// A terminal for tests: keys are fed, output is collected.
class FakeTerminal : public Terminal {
 public:
  explicit FakeTerminal(bool utf8 = true) : utf8_(utf8) {}
  bool Write(std::string_view bytes, int wait_ms) override;
  std::size_t Read(char* buffer, std::size_t n) override;
  int WaitHandle() const override { return -1; }
  bool Utf8() const override { return utf8_; }
  int Rows() const override { return rows; }
  void Suspend() override { suspended = true; }
  void Resume() override { suspended = false; }
  int RunProgram(const std::string& program) override;

  std::string output;
  std::string input;
  int rows = 0;
  // How many more bytes the terminal takes before it stops reading; npos: no end.
  std::size_t room = std::string::npos;
  // The wait the latest Write was allowed.
  int last_wait_ms = -1;
  bool suspended = false;
  // Each program run, and whether the terminal was in its normal mode for it.
  struct ProgramRun {
    std::string program;
    bool suspended;
  };
  std::vector<ProgramRun> runs;
  // What RunProgram reports; while_running stands in for the program (a test types or hangs up
  // there).
  int program_error = 0;
  std::function<void()> while_running;

 private:
  bool utf8_;
};

// Terminals that come and go while the session runs (a watcher over a socket), for a console
// with none of its own.
class TerminalSource {
 public:
  virtual ~TerminalSource() = default;
  // Polls readable whenever Poll has something to take in: a connection, a key, a hang-up.
  virtual int WaitHandle() const = 0;
  // Takes in what has come, never blocking; the terminal attached now, or nullptr.
  virtual Terminal* Poll() = 0;
};

// A decoded key: a plain key is one byte; an extended key is the byte 0 followed by its PC scan
// code (Up 72, Down 80, Left 75, Right 77, Home 71, F3 61 ... F10 68, Alt-X 45, Alt-N 49).
using Key = std::string;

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

// Code page 437 byte to UTF-8 (control codes shown as their PC glyphs).
std::string_view Cp437ToUtf8(std::uint8_t ch);
// Code page 437 byte to a printable ASCII look-alike, for a terminal without UTF-8.
char Cp437ToAscii(std::uint8_t ch);
// A text's bytes 128-255 as the UTF-8 of their code page 437 characters; every other byte
// (ASCII, the control codes, the escape sequences) as it is.
std::string Cp437TextToUtf8(std::string_view bytes);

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
  bool HasTerminal() const { return terminal_ != nullptr; }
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
  bool Displayed() const { return displayed_; }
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
