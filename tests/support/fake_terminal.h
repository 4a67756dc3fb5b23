// A sysop's terminal for tests: keys are fed, output is collected.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/console/terminal.h"

namespace gramble {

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

}  // namespace gramble
