// A terminal the local screen is shown on and the local keys come from (the sysop's own, a
// watcher's): the interface the console draws and reads through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gramble {

// The sysop's terminal: raw bytes both ways.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Writes bytes, waiting at most wait_ms in all for the terminal to take them; what it has not
  // taken by then is dropped. False when bytes were dropped: a terminal that stopped reading
  // never holds the door.
  virtual bool Write(std::string_view bytes, int wait_ms) = 0;
  // What is waiting, at most n bytes; never blocks. 0 when nothing waits.
  virtual std::size_t Read(char* buffer, std::size_t n) = 0;
  // Polls readable when a key arrives; -1 when there is nothing to wait on.
  virtual int WaitHandle() const = 0;
  // Whether code page 437 must be shown as UTF-8.
  virtual bool Utf8() const = 0;
  // The terminal's height in rows; 0 when it is not known.
  virtual int Rows() const { return 0; }
  // The settings the terminal had before the door, for another program to run on it, and raw
  // mode again afterwards.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // Runs a program (found on PATH when the name has no slash) on the terminal and waits for it
  // to end. 0, or the errno that kept it from starting.
  virtual int RunProgram(const std::string& program) = 0;
};

}  // namespace gramble
