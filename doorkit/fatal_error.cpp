// The end of a session that failed: the error log VSTBAR.ERR, the notice on the local screen
// and an exit status the BBS can tell from a caller's log-off. The drop file is not written
// back.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/file_names.h"
#include "base/text.h"
#include "doorkit/console/local_console.h"
#include "doorkit/output.h"
#include "doorkit/output_internal.h"
#include "doorkit/session.h"
#include "doorkit/session_internal.h"

namespace gramble {
namespace {

struct ErrorText {
  int number;
  std::string_view message;
};

constexpr ErrorText kErrorTexts[] = {
    {1, "NEXT without FOR"},    {2, "Syntax Error"},           {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},         {5, "Illegal Function Call"},  {6, "Overflow"},
    {7, "Out of Memory"},       {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},   {13, "Type Mismatch"},         {14, "Out of String Space"},
    {24, "Device Timeout"},     {26, "FOR without NEXT"},      {29, "WHILE without WEND"},
    {30, "WEND without WHILE"}, {50, "FIELD overflow"},        {52, "Bad File Number"},
    {53, "File not found"},     {54, "Bad File Mode"},         {55, "File already OPEN"},
    {57, "Device I/O Error"},   {58, "File Already Exists"},   {61, "Disk Full"},
    {62, "Input Past End"},     {63, "Bad record number"},     {64, "Bad file name"},
    {68, "Device unavailable"}, {70, "Permission denied"},     {75, "Path/File access error"},
    {76, "Path not found"},
};

constexpr const char* kErrorLog = "VSTBAR.ERR";

// A log that cannot be written (a FIFO or a device in its place is refused, never waited on)
// leaves the line on standard error.
void AppendLine(const std::string& line) {
  const int fd = OpenFileForWriting(kErrorLog, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  const std::string text = line + "\r\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  close(fd);
}

// Pauses up to two seconds; a local key ends the pause early.
void BriefPause(Kit& kit) {
  Present(kit);
  const std::int64_t until = kit.clock.MonotonicMs() + 2000;
  while (kit.clock.MonotonicMs() < until) {
    if (kit.console.ReadKey(kit.clock.MonotonicMs())) return;
    const int fds[] = {kit.console.WaitHandle()};
    kit.clock.WaitReadable(fds, static_cast<int>(until - kit.clock.MonotonicMs()));
  }
}

}  // namespace

void AppendErrorLog(Kit& kit, int error_number, std::string_view between, int place) {
  const LocalTime now = kit.clock.Now();
  AppendLine("Vestibar: ERROR # " + NumberText(error_number) + " " + std::string(between) +
             NumberText(place) + " " + " ON " + DateWithCenturyText(now.Day()) + " AT " +
             TimeText(now));
}

void AppendErrorLogNotice(Kit& kit, std::string_view text) {
  const LocalTime now = kit.clock.Now();
  AppendLine("Vestibar: " + std::string(text) + " ON " + DateWithCenturyText(now.Day()) + " AT " +
             TimeText(now));
}

std::string_view ErrorMessage(int error_number) {
  for (const auto& entry : kErrorTexts) {
    if (entry.number == error_number) return entry.message;
  }
  return "Undefined error";
}

void TellCallerTheDoorFailed(Kit& kit) {
  constexpr std::string_view kLine =
      "\r\nGRAMBLE could not start (or go on); please tell the sysop.\r\n";
  if (kit.line.OnStandardIo) {
    // Straight to standard output, whether or not the line was opened; a caller that has gone
    // takes nothing, and that is no failure of its own.
    [[maybe_unused]] const ssize_t sent = write(STDOUT_FILENO, kLine.data(), kLine.size());
    return;
  }
  // A caller on a line the door has opened (a serial device, a socket) is told on it.
  if (kit.line.port.IsOpen()) kit.line.port.SendString(kLine);
}

void FatalError(Kit& kit, int place, int error_number) {
  if (kit.ending.FailureNote.empty()) {
    kit.ending.FailureNote = "error " + std::to_string(error_number) + " (" +
                             std::string(ErrorMessage(error_number)) + ") at place " +
                             std::to_string(place);
  }
  kit.ending.Begun = true;
  kit.line.CarrierEventOn = false;
  if (place >= 10 && place <= 70 && place % 10 == 0) {
    kit.caller.IsLocal = true;
    kit.caller.LocalDisplay = true;
  }
  // The sysop reads the error, whatever the local display.
  kit.console.SetDisplayed(true);

  ShowErrorScreen(kit);
  LocalNotice(kit, 20, 20, ErrorMessage(error_number), MakeAttribute(12, 0, true));
  kit.console.Screen().SetAttribute(MakeAttribute(15, 0));
  kit.console.Write("  Aborting.......\r\n");
  // What the caller's screen still waits for (a title drawn before the failure) goes first, so
  // the caller's line stays below it. The caller on standard input and output is not held
  // behind a notice nobody reads.
  Present(kit);
  TellCallerTheDoorFailed(kit);
  if (!kit.line.OnStandardIo) BriefPause(kit);

  AppendErrorLog(kit, error_number, " in Line", place);
  Present(kit);
  throw SessionEnd(kExitFailed);
}

}  // namespace gramble
