#include "tests/support/fake_terminal.h"

#include <algorithm>

namespace gramble {

bool FakeTerminal::Write(std::string_view bytes, int wait_ms) {
  last_wait_ms = wait_ms;
  const std::size_t taken = std::min(room, bytes.size());
  output.append(bytes.substr(0, taken));
  if (room != std::string::npos) room -= taken;
  return taken == bytes.size();
}

int FakeTerminal::RunProgram(const std::string& program) {
  runs.push_back({program, suspended});
  if (while_running) while_running();
  return program_error;
}

std::size_t FakeTerminal::Read(char* buffer, std::size_t n) {
  const std::size_t taken = std::min(n, input.size());
  input.copy(buffer, taken);
  input.erase(0, taken);
  return taken;
}

}  // namespace gramble
