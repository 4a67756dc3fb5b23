// Feeds arbitrary texts, colours and options to DisplayText and the colour-code scan: any text
// a caller can type (a message subject, a name) must be shown without reading past its end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorkit/console/local_console.h"
#include "doorkit/output.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "doorkit/session_internal.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gramble;
  if (size < 4) return 0;
  const int fg = data[0] % 20 - 2;
  const int bg = data[1] % 10 - 1;
  const std::uint8_t flags = data[2];
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

  const MarkedText marked = ApplyColorCodes(text, fg, bg, flags & 1, flags & 2, flags & 4);
  if (marked.plain.size() > text.size()) __builtin_trap();

  CallerInfo caller;
  caller.ConnectSpeed = "9600";
  caller.AnsiGraphics = (flags & 8) != 0;
  caller.ColorOn = (flags & 16) != 0;
  caller.LocalDisplay = true;
  caller.TimeLeftAtEntry = 60;
  serial::FakePort port;
  LocalConsole console(nullptr);
  FakeClock clock({2026, 1, 1, 12, 0, 0});
  Kit kit(caller, port, console, clock);
  BeginSession(kit, CommandLine{});
  DisplayText(kit, text,
              {.fg = fg,
               .bg = bg,
               .blink = (flags & 1) != 0,
               .row = data[3] % 30,
               .col = data[3] / 3,
               .newline = (flags & 32) != 0,
               .center = (flags & 64) != 0,
               .codes = (flags & 2) != 0});
  if (kit.output.CursorRow < 1 || kit.output.CursorRow > 23 || kit.output.CursorColumn < 1 ||
      kit.output.CursorColumn > 80) {
    __builtin_trap();
  }
  return 0;
}
