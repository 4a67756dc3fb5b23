// The mirror of the local screen on the sysop's terminal, drawn by the screen writer as the
// difference between the virtual screen and what the terminal shows, and the local keyboard
// read from that terminal.
#include "doorkit/console/local_console.h"
#include "doorkit/console/screen_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

namespace gramble {
namespace {

// Keys are taken from the terminal only as fast as the door uses them: a flood (a paste, a
// watcher sending megabytes) waits in the terminal's own buffer, not in the decoder.
constexpr std::size_t kMostReadyKeys = 64;
// What one discard of typed-ahead keys reads at most, so a terminal that never stops sending
// cannot hold the door there.
constexpr std::size_t kMostFlushedBytes = 64 * 1024;

void AppendPosition(std::string& out, int row, int col) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(col);
  out += 'H';
}

// How many of the screen's rows a terminal of `rows` shows: a terminal of 24 rows (many
// terminals' default) drops the second status line rather than have the rows below overwrite
// one another at its bottom.
int RowsShownOn(int rows) {
  return rows > 0 && rows < VirtualScreen::kRows ? VirtualScreen::kRows - 1 : VirtualScreen::kRows;
}

}  // namespace

LocalConsole::LocalConsole(Terminal* terminal)
    : terminal_(terminal), writer_(std::make_unique<ScreenWriter>(MirrorProfile(true))) {}

LocalConsole::~LocalConsole() {
  if (terminal_ == nullptr) return;
  // Plain colours, the cursor back, and the shell's prompt on a fresh line below the screen.
  std::string out = "\x1b[0m\x1b[?25h";
  AppendPosition(out, writer_->Profile().rows, 1);
  out += "\r\n";
  terminal_->Write(out, MirrorWaitMs());
}

void LocalConsole::SetTerminalSource(TerminalSource* source) {
  if (source_ != nullptr) terminal_ = nullptr;  // it was the old source's
  source_ = source;
  FollowSource();
}

void LocalConsole::FollowSource() {
  if (source_ == nullptr) return;
  Terminal* const attached = source_->Poll();
  if (attached == terminal_) return;
  terminal_ = attached;
  // The new terminal shows nothing of the screen yet, and nothing half read of the last one's
  // keys is kept; the bells it has missed are not rung.
  decoder_ = KeyDecoder();
  writer_->Attach(displayed_ ? screen_ : blank_);
}

void LocalConsole::Flush() {
  FollowSource();
  if (terminal_ == nullptr) return;
  ScreenProfile profile = MirrorProfile(terminal_->Utf8());
  profile.rows = RowsShownOn(terminal_->Rows());
  writer_->SetProfile(profile);
  std::string out;
  writer_->Frame(displayed_ ? screen_ : blank_, out);
  // Dropped output leaves the terminal showing something else than the writer knows: draw it
  // all again.
  if (!out.empty() && !terminal_->Write(out, MirrorWaitMs())) Invalidate();
}

void LocalConsole::Invalidate() { writer_->Forget(); }

void LocalConsole::SetDisplayed(bool displayed) {
  if (displayed == displayed_) return;
  displayed_ = displayed;
  if (displayed) {
    // Drawn whole, and the bells rung while it was off stay unrung.
    writer_->Attach(screen_);
  } else {
    blank_ = VirtualScreen();
    blank_.SetCursorVisible(false);
    writer_->Attach(blank_);
  }
}

int LocalConsole::RunProgram(const std::string& program) {
  if (terminal_ == nullptr) return ENOTTY;
  // Plain colours, the cursor shown and an empty screen for the program.
  terminal_->Write("\x1b[0m\x1b[?25h\x1b[2J\x1b[H", kMirrorWaitMs);
  terminal_->Suspend();
  struct ResumeGuard {
    Terminal* terminal;
    ~ResumeGuard() { terminal->Resume(); }
  } resume{terminal_};
  // Whatever the program leaves on the terminal is drawn over at the next Flush.
  Invalidate();
  return terminal_->RunProgram(program);
}

std::size_t LocalConsole::ReadTerminal(std::int64_t now_ms) {
  FollowSource();
  if (terminal_ == nullptr) return 0;
  std::array<char, 256> buffer;
  std::size_t taken = 0;
  while (decoder_.ReadyKeys() < kMostReadyKeys) {
    const std::size_t n = terminal_->Read(buffer.data(), buffer.size());
    if (n == 0) break;
    decoder_.Feed(std::string_view(buffer.data(), n), now_ms);
    taken += n;
  }
  return taken;
}

std::optional<Key> LocalConsole::ReadKey(std::int64_t now_ms) {
  ReadTerminal(now_ms);
  return decoder_.Next(now_ms);
}

// A sequence still arriving is kept, so that its tail never shows up as typed characters.
void LocalConsole::FlushKeys(std::int64_t now_ms) {
  for (std::size_t flushed = 0; flushed < kMostFlushedBytes;) {
    const std::size_t taken = ReadTerminal(now_ms);
    while (decoder_.Next(now_ms)) {
    }
    if (taken == 0) break;
    flushed += taken;
  }
}

int LocalConsole::WaitHandle() const {
  if (source_ != nullptr) return source_->WaitHandle();
  return terminal_ == nullptr ? -1 : terminal_->WaitHandle();
}

}  // namespace gramble
