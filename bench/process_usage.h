// What a benchmark reads of another process from /proc: its CPU time and peak memory.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gramble::bench {

// utime + stime of a process, in clock ticks.
inline long long CpuTicks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The name may hold blanks and parentheses; the fields start after its last ")".
  const auto after_name = text.rfind(')');
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = after_name + 2; i < text.size(); ++i) {
    if (text[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += text[i];
    }
  }
  return std::stoll(fields[11]) + std::stoll(fields[12]);
}

// The peak resident set of a process, in KiB; -1 when it cannot be read.
inline long ResidentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace gramble::bench
