// Runs the real nodeprep binary with its standard input scripted and its output captured.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gramble::testing {

// One stretch of the script: wait until the screen output shows wait_for (if set), do then (if
// set), then type input.
struct ScriptPart {
  std::string wait_for;
  std::function<void()> then;
  std::string input;
};

struct RunResult {
  int exit_status = -1;  // -1 when the program did not exit by itself
  std::string output;    // standard output: the screen
  std::string errors;    // standard error
  bool runaway = false;  // it kept writing past any sane amount, so it was killed
};

// Runs nodeprep in working_directory; standard input ends after the last part.
RunResult RunNodeprep(const std::string& working_directory, const std::vector<ScriptPart>& script);
RunResult RunNodeprep(const std::string& working_directory, const std::string& input);

}  // namespace gramble::testing
