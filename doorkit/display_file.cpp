// Text and ANSI files shown to the caller, paged, and the two pause prompts.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/file_names.h"
#include "base/text.h"
#include "doorkit/console/local_console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/output_internal.h"

namespace gramble {
namespace {

constexpr int kLinesPerPage = 21;

// A line that moves the cursor or saves it makes the file an animated screen.
bool MovesCursor(std::string_view line) {
  for (std::size_t at = line.find('\x1b'); at != std::string_view::npos;
       at = line.find('\x1b', at + 1)) {
    if (at + 2 >= line.size() || line[at + 1] != '[') continue;
    const char c = line[at + 2];
    if (c == 'A' || c == 'B' || c == 'C' || c == 'D' || c == 'S' || c == 'a' || c == 'b' ||
        c == 'c' || c == 'd' || c == 's') {
      return true;
    }
  }
  return false;
}

void ShowAnimated(Kit& kit, const std::vector<std::string>& lines) {
  std::string joined;
  for (const auto& line : lines) joined += line;
  kit.console.Write(joined);
  kit.console.Write("\r\n");
  SendAsIsToCaller(kit, joined);
  kit.output.CursorRow = std::clamp(static_cast<int>(lines.size()), 1, kLastDoorRow);
}

}  // namespace

void DisplayFile(Kit& kit, std::string_view file_name) {
  const std::string path = TrimBlanks(file_name);
  const auto data = path.empty() ? std::nullopt : ReadWholeFile(FindFileAnyCase(path));
  if (!data) {
    NewLine(kit, 1);
    DisplayText(kit, "File not found!", {.fg = 12, .bell = true, .newline = true, .center = true});
    WaitSeconds(kit, 2);
    return;
  }

  ClearScreen(kit, 0);

  const std::vector<std::string> lines = SplitTextLines(*data);
  bool animated = false;
  for (const auto& line : lines) animated = animated || MovesCursor(line);

  if (animated) {
    ShowAnimated(kit, lines);
  } else {
    int on_page = 0;
    for (const auto& line : lines) {
      kit.console.Screen().SetAttribute(MakeAttribute(15, 0));
      kit.console.Write(line);
      kit.console.Write("\r\n");
      // The line's cells, its own colours included, reach the caller's screen; the writer
      // sends what differs, so centring blanks on a cleared screen become moves.
      if (!kit.caller.IsLocal) CallerModel(kit).Write(line + "\r\n");
      kit.output.CursorRow = std::min(kit.output.CursorRow + 1, kLastDoorRow);
      kit.output.CursorColumn = 1;
      if (++on_page == kLinesPerPage) {
        on_page = 0;
        if (PressEnterOrExit(kit)) break;
        ClearScreen(kit, 0);
      }
    }
  }

  PressEnter(kit);
}

namespace {

struct PausePrompt {
  std::string_view ansi_text;
  std::string_view plain_text;
  bool plain_newline;
  InputOptions input;
};

InputAnswer Pause(Kit& kit, const PausePrompt& prompt, bool clear_first) {
  if (kit.output.CursorRow == kLastDoorRow) {
    NewLine(kit, 1);
  } else if (clear_first) {
    ClearLine(kit, kLastDoorRow, 1, 0);
  }
  const bool ansi = kit.caller.AnsiGraphics;
  const int row = kit.output.CursorRow, col = kit.output.CursorColumn;
  if (ansi) {
    ClearLine(kit, kLastDoorRow, 1, 0);
    DisplayText(kit, prompt.ansi_text,
                {.fg = 12, .row = kLastDoorRow, .center = true, .codes = true});
  } else {
    if (kit.output.CursorRow < kLastDoorRow) NewLine(kit, 1);
    DisplayText(kit, prompt.plain_text, {.fg = 15, .newline = prompt.plain_newline});
  }
  kit.output.SkipNextNewLine = true;
  InputAnswer answer = GetInput(kit, prompt.input);
  if (ansi) {
    ClearLine(kit, kLastDoorRow, 1, 0);
    DisplayText(kit, "", {.row = row, .col = col});
  }
  return answer;
}

}  // namespace

void PressEnter(Kit& kit) {
  static const std::string plain = std::string(27, ' ') + " Press (ENTER) to Continue ";
  Pause(kit, {" Press (%}ENTER}) to Continue ", plain, false, {.max_length = 80, .echo = false}},
        false);
}

bool IsExitAnswer(std::string_view answer) { return answer == "E" || answer == "e"; }

bool PressEnterOrExit(Kit& kit) {
  static const std::string plain =
      std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit";
  return IsExitAnswer(Pause(kit,
                            {" Press (%}ENTER}) to Continue or (%}E}) to Exit ",
                             plain,
                             true,
                             {.max_length = 1, .return_at_max = true, .echo = false}},
                            true)
                          .text);
}

}  // namespace gramble
