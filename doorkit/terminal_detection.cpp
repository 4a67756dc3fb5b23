// Asking the caller's terminal what it is, at the start of the session: the cursor query, whose
// answer means ANSI, and the UTF-8 probe, a character sent as two bytes whose width tells
// whether the terminal read them as one character.
#include "doorkit/terminal_detection.h"

#include <algorithm>
#include <string>

#include "base/cp437.h"
#include "doorkit/caller_keys.h"
#include "doorkit/output.h"
#include "doorkit/output_internal.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "doorkit/session_internal.h"

namespace gramble {

std::size_t PositionReportReader::Feed(std::string_view bytes) {
  std::size_t taken = 0;
  while (!complete_ && taken < bytes.size()) {
    const char c = bytes[taken++];
    if (c == '[') {
      bracket_ = well_formed_ = true;
      numbers_[0] = numbers_[1] = field_ = 0;
    } else if (!bracket_) {
      continue;
    } else if (c == 'R') {
      complete_ = true;
      if (well_formed_ && field_ == 1 && numbers_[0] > 0 && numbers_[1] > 0) {
        position_ = CursorPosition{numbers_[0], numbers_[1]};
      }
    } else if (c >= '0' && c <= '9') {
      numbers_[field_] = std::min(numbers_[field_] * 10 + (c - '0'), kLargestNumber);
    } else if (c == ';' && field_ == 0) {
      field_ = 1;
    } else {
      well_formed_ = false;
    }
  }
  return taken;
}

namespace {

// How long one attempt waits for the terminal's answer to the cursor query.
constexpr int kPositionReportWaitMs = 2000;

constexpr std::string_view kPositionQuery = "\x1b[6n";

// Sends a question that ends in the cursor query, after what the door drew (the door's own
// frame goes first: nothing may move the cursor between the question and its answer), and
// reads what the terminal sends, sleeping on the line between bytes, until its answer is
// complete or the attempt's time is up. Bytes after the answer stay on the line.
PositionReportReader AskTerminal(Kit& kit, std::string_view question) {
  Present(kit);
  SendToCaller(kit, question);
  const std::int64_t until = kit.clock.MonotonicMs() + kPositionReportWaitMs;
  PositionReportReader report;
  for (;;) {
    while (kit.line.port.DataWaiting() == 1) {
      const char byte = static_cast<char>(kit.line.port.ReadChar());
      report.Feed({&byte, 1});
      if (report.Complete()) return report;
    }
    CheckCarrierEvent(kit);
    // A line that has gone stays readable: there is nothing more to wait for on it.
    const std::int64_t now = kit.clock.MonotonicMs();
    if (now >= until || kit.line.port.CarrierLossRaised()) return report;
    const int fds[] = {kit.line.port.WaitHandle()};
    kit.clock.WaitReadable(fds, static_cast<int>(until - now));
  }
}

std::string CursorTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The probe: a character whose UTF-8 form is two bytes, neither of them in 0x80-0x9F, so that
// an 8-bit terminal shows both (two columns on) even where it takes 0x80-0x9F as control codes,
// and a UTF-8 terminal one (one column on). The pound sign is code page 437's 156.
constexpr unsigned char kProbeCharacter = 156;
constexpr int kProbeBytes = 2;

}  // namespace

Utf8ProbeCell Utf8ProbeCellFor(int row, int col) {
  // An 8-bit terminal's cursor ends two columns on, which must be a column of the row (in the
  // last one a terminal waits to wrap and reports the same column for one character as for
  // two). The cells after the cursor are the blank ones; on the last columns of a row the
  // probe goes to the start of the next, below the last text, when that is one of the door's
  // rows (every terminal has those); on the rows below them it stays on the cursor's row.
  if (col + kProbeBytes <= kScreenColumns) return {row, col};
  if (row < kLastDoorRow) return {row + 1, 1};
  return {row, kScreenColumns - kProbeBytes};
}

namespace {

// Writes the probe where Utf8ProbeCellFor says and asks where the cursor went: one column on for a
// terminal that reads UTF-8, two for one that shows a character per byte (no answer: taken as
// the latter). The probe's cells are blanked and the cursor put back.
bool ProbeUtf8(Kit& kit, const CursorPosition& at) {
  const auto [row, col] = Utf8ProbeCellFor(at.row, at.col);
  DiscardCallerInput(kit);
  const PositionReportReader moved =
      AskTerminal(kit, CursorTo(row, col) + std::string(Cp437ToUtf8(kProbeCharacter)) +
                           std::string(kPositionQuery));
  // Blanked on the caller's screen and sent with the door's next output, in its write: a write
  // of its own would wait on a socket for the caller's acknowledgement of the probe.
  VirtualScreen& screen = CallerModel(kit);
  for (int c = col; c < col + kProbeBytes; ++c) screen.PutCell(row, c, {' ', screen.Attribute()});
  screen.MoveCursor(at.row, at.col);
  // Where the terminal's cursor went depends on how it read the probe.
  kit.output.caller_writer.ForgetCursor();
  if (moved.Position() == CursorPosition{row, col + 1}) return true;
  // No answer of the probe's own in time (nothing, or a late answer to the cursor query): the
  // terminal is taken as 8-bit until its answer comes.
  if (moved.Position() != CursorPosition{row, col + kProbeBytes}) {
    kit.input.LateAnswers.watching = true;
    kit.input.LateAnswers.probe = Utf8ProbeCell{row, col};
  }
  return false;
}

}  // namespace

void DetectTerminal(Kit& kit) {
  kit.output.CallerUtf8 = false;
  kit.input.CallerKeys.Reset();
  kit.input.CallerEscapes.Reset();
  kit.input.LateAnswers = {};
  if (kit.caller.IsLocal) {
    kit.caller.AnsiGraphics = true;
    return;
  }
  const CallerCharset setting = kit.output.CallerCharsetSetting;
  for (int attempt = 0; attempt < 2; ++attempt) {
    DiscardCallerInput(kit);
    const PositionReportReader report = AskTerminal(kit, kPositionQuery);
    if (report.Answered()) {
      kit.caller.AnsiGraphics = true;
      const std::optional<CursorPosition> at = report.Position();
      kit.output.CallerUtf8 = setting == CallerCharset::kUtf8 ||
                              (setting == CallerCharset::kDetect && at && ProbeUtf8(kit, *at));
      // Keys typed along with the report answer no question yet.
      DiscardCallerInput(kit);
      return;
    }
  }
  // A terminal without ANSI has no cursor to ask about: only the sysop can say it reads UTF-8.
  kit.output.CallerUtf8 = setting == CallerCharset::kUtf8;
  kit.input.LateAnswers.watching = kit.input.LateAnswers.cursor_awaited = true;
}

void TakeLateTerminalAnswer(Kit& kit, unsigned char byte) {
  LateTerminalAnswers& late = kit.input.LateAnswers;
  const char c = static_cast<char>(byte);
  late.reader.Feed({&c, 1});
  if (!late.reader.Complete()) return;
  const std::optional<CursorPosition> at = late.reader.Position();
  late.reader = PositionReportReader();
  bool switched = false;
  if (late.cursor_awaited) {
    // It takes ANSI after all. Unless the sysop set the character set, the probe goes out now,
    // ahead of the screen drawn anew (which covers it), and its answer is watched for as the
    // first one was: the door waits for nothing.
    late.cursor_awaited = false;
    kit.caller.AnsiGraphics = true;
    switched = true;
    if (kit.output.CallerCharsetSetting == CallerCharset::kDetect && at) {
      const auto [row, col] = Utf8ProbeCellFor(at->row, at->col);
      late.probe = Utf8ProbeCell{row, col};
      kit.line.port.SendString(CursorTo(row, col) + std::string(Cp437ToUtf8(kProbeCharacter)) +
                               std::string(kPositionQuery));
    }
  } else if (late.probe && at == CursorPosition{late.probe->row, late.probe->col + 1}) {
    kit.output.CallerUtf8 = true;
    kit.input.CallerKeys.Reset();
    late.probe.reset();
    switched = true;
  } else if (late.probe && at == CursorPosition{late.probe->row, late.probe->col + kProbeBytes}) {
    late.probe.reset();  // 8-bit, as taken
  }
  late.watching = late.cursor_awaited || late.probe.has_value();
  // What the terminal shows was drawn for another terminal: it is drawn anew, whole.
  if (switched) RedrawForCaller(kit);
}

}  // namespace gramble
