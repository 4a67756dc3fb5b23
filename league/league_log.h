// The league's log (GRAMBLE.LEAGUE.LOG by default): one line a happening, stamped with the run's
// time, appended. A line often holds what another BBS sent (a packet's fields, a file's name),
// so every byte that is not printable ASCII is written as an escape such as \x1b: a line stays
// one line, and nothing in it reaches a sysop's terminal as a control.
#pragma once

#include <string>
#include <string_view>

#include "base/local_time.h"

namespace league {

// text with every byte outside printable ASCII written as \xNN.
std::string LogText(std::string_view text);

class Log {
 public:
  Log(std::string path, const gramble::LocalTime& now);
  // Appends one line. The log is opened without waiting and only as a regular file, so that a
  // FIFO or a device put there cannot hold the run; a line that cannot go in is noted.
  void Line(std::string_view text) const;
  // Why the first line that could not be written did not go in; empty while every line did.
  const std::string& Trouble() const { return trouble_; }

 private:
  std::string path_;
  gramble::LocalTime now_;
  mutable std::string trouble_;
};

}  // namespace league
