// One writer for every terminal the door draws on: it keeps what the terminal shows and turns
// the difference between that and a screen of cells into the fewest bytes the terminal takes.
// The caller's line, the sysop's mirror and a watcher's terminal each have one, with a profile
// for what their terminal understands.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>

#include "doorkit/console/virtual_screen.h"

namespace gramble {

// What a terminal understands.
struct ScreenProfile {
  enum class Kind {
    kAnsi,   // cursor moves, colours and erases
    kPlain,  // text only: printable ASCII, line ends and form feeds
  };
  enum class Bright {
    kBold,    // bright foregrounds as bold (1), as BBS terminals show them
    kNinety,  // as 90-97: many xterm-like terminals draw bold in the normal colour
  };
  enum class Charset { kCp437, kUtf8, kAscii };

  Kind kind = Kind::kAnsi;
  Bright bright = Bright::kBold;
  Charset charset = Charset::kCp437;
  // The terminal is as tall as the screen and scrolls as it does: the screen's scrolls are
  // followed with line feeds on the last row instead of being drawn again.
  bool follows_scroll = false;
  // Many bells since the last frame ring once (the sysop's terminal), or as often as they came.
  bool one_ring = false;
  // The cursor shown or hidden as the screen has it.
  bool cursor_visibility = false;
  // How many of the screen's rows, from the top, the terminal shows: a terminal shorter than
  // the screen gets the rows that fit and never a cursor below them.
  int rows = VirtualScreen::kRows;

  bool operator==(const ScreenProfile&) const = default;
};

// The caller's terminal: ANSI with bright as bold, or plain text.
ScreenProfile CallerProfile(bool ansi, bool utf8);
// The sysop's terminal and a watcher's: bright as 90-97, UTF-8 or the ASCII look-alike.
ScreenProfile MirrorProfile(bool utf8);

// The characters a plain terminal gets for a code page 437 character: frames as '+', '-' and
// '|', shades and blocks as blanks, the rest as their ASCII look-alike.
char PlainCharacter(std::uint8_t ch);

class ScreenWriter {
 public:
  static constexpr int kRows = VirtualScreen::kRows;
  static constexpr int kCols = VirtualScreen::kCols;

  // starts_blank: the terminal is taken to show a blank screen, so that what the door never
  // draws is left as the terminal has it (a caller's, at the session's start); otherwise
  // nothing of it is known and the first frame clears it.
  explicit ScreenWriter(ScreenProfile profile = {}, bool starts_blank = false);

  const ScreenProfile& Profile() const { return profile_; }
  // A terminal that reads otherwise: what it shows is no longer known.
  void SetProfile(const ScreenProfile& profile);

  // Appends the bytes that bring the terminal to what screen shows, the cursor where screen
  // leaves it; with settle_colour the terminal is also left in screen's colour, for whoever
  // writes to it next.
  void Frame(const VirtualScreen& screen, std::string& out, bool settle_colour = false);
  // Bytes sent as they are (an ANSI file, a query): appended in the profile's character set,
  // and what the terminal shows follows them. A frame of what came before goes first.
  void Raw(std::string_view bytes, std::string& out);
  // What the terminal shows is not known: the next frame draws the whole screen.
  void Forget();
  // The line to the terminal went through a reset: what it shows stays, where its cursor
  // stands and which colour it has on are not known.
  void ForgetCursor();
  // Another terminal on the same screen (a watcher that came): nothing of it is known, and
  // the bells and scrolls of the screen so far are not its own.
  void Attach(const VirtualScreen& screen);

  // The terminal as the writer knows it. 0 for a row, column or attribute not known.
  struct Seen {
    std::array<Cell, kRows * kCols> cells{};
    std::bitset<kRows * kCols> known;
    int row = 0;
    int col = 0;
    int attr = -1;
    // The last column of this row was just written: the terminal waits to wrap.
    int wrap_row = 0;
    int visible = -1;
  };

 private:
  void AnsiFrame(const VirtualScreen& screen, std::string& out, bool settle_colour);
  void PlainFrame(const VirtualScreen& screen, std::string& out);
  void FollowScroll(const VirtualScreen& screen, std::string& out);
  void Catch(const VirtualScreen& screen);

  ScreenProfile profile_;
  Seen seen_;
  // A terminal taken to be blank at the start may still show what was there before the door
  // (a BBS's menu, a terminal program's banner): the screen's first clear is sent, whatever
  // the writer takes the terminal to show.
  bool clear_owed_ = false;
  int seen_scrolls_ = 0;
  int seen_clears_ = 0;
  int seen_bells_ = 0;
  // Where the screen had its cursor at the last frame.
  int framed_row_ = 1;
  int framed_col_ = 1;
};

}  // namespace gramble
