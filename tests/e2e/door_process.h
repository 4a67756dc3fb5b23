// The real door binary run as a BBS would run it, with its caller's line on a pseudo-terminal
// (GRAMBLE_COM1 names the line's device) or, for LOCAL sessions, its own standard input and
// output on one. The test plays the caller at the other side.
#pragma once

#include <string>
#include <vector>

namespace gramble::testing {

class DoorProcess {
 public:
  enum class Line { kSerial, kConsole, kSerialAndConsole };

  // Starts binary with args in dir. kSerial: the caller's line is a pseudo-terminal and the
  // door's standard input and output go nowhere; kConsole: standard input and output are the
  // pseudo-terminal (the sysop's terminal of a LOCAL session); kSerialAndConsole: both, each
  // on its own pseudo-terminal (ReadUntil and Received then speak of the caller's line; the
  // sysop's starts in a terminal's usual settings).
  DoorProcess(const std::string& binary, const std::vector<std::string>& args,
              const std::string& dir, Line line,
              const std::vector<std::string>& env = {});
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Reads what the door sends until needle has arrived (after the first `from` bytes received)
  // or timeout_ms pass; true when it came.
  bool ReadUntil(const std::string& needle, int timeout_ms = 10000, std::size_t from = 0);
  // Everything received so far.
  const std::string& Received() const { return received_; }
  // What the sysop's terminal received, with kSerialAndConsole.
  const std::string& ConsoleReceived() const { return console_received_; }
  // The sysop's terminal's settings (those its door side has), with kSerialAndConsole.
  bool ConsoleIsRaw() const;
  void Type(const std::string& bytes);
  // Keys at the sysop's terminal, with kSerialAndConsole.
  void TypeAtConsole(const std::string& bytes);
  // Closes our side of the line: the caller hangs up.
  void HangUp();
  // Waits for the door to end; its exit code, or -1 when it did not end in time (it is then
  // killed).
  int Wait(int timeout_ms = 10000);
  int Pid() const { return pid_; }

 private:
  void Drain(int timeout_ms);

  int master_ = -1;
  int console_master_ = -1;
  std::string console_received_;
  int pid_ = -1;
  bool reaped_ = false;
  int exit_code_ = -1;
  std::string received_;
};

// Makes dir a door's working directory: the dictionary and instructions from data_dir, and
// GRAMBLE.CFG with the kit's lines for drop_file and the game's lines of the shipped sample.
void PrepareDoorDirectory(const std::string& data_dir, const std::string& dir,
                          const std::string& drop_file, const std::string& bbs_name);

}  // namespace gramble::testing
