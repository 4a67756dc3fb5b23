// The real door binary run as a BBS would run it, with its caller's line on a pseudo-terminal
// (GRAMBLE_COM1 names the line's device) or a TCP connection it inherits, or, for LOCAL
// sessions, its own standard input and output on one. The test plays the caller at the other
// side.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace gramble::testing {

class DoorProcess {
 public:
  enum class Line {
    kSerial,
    kConsole,
    kSerialWithSysopTerminal,
    kSerialAndConsole,
    kSocket,
    kSocketAndConsole,
    kTerminal
  };
  // The descriptor number under which the door inherits the caller's connection with kSocket.
  static constexpr int kSocketDescriptor = 5;

  // Starts binary with args in dir. kSerial: the caller's line is a pseudo-terminal and the
  // door's standard input and output go nowhere; kConsole: standard input and output are the
  // pseudo-terminal (the sysop's terminal of a LOCAL session); kSerialWithSysopTerminal: the
  // caller's line as kSerial, and standard input and output a second pseudo-terminal, the
  // sysop's, read only when the test asks (ReadSysopTerminal): until then it is a terminal
  // that has stopped reading; kSerialAndConsole: the same, with the sysop's terminal read
  // whenever the caller's line is (ConsoleReceived). kSocket: the caller's line is a TCP
  // connection on 127.0.0.1, the accepted end inherited as kSocketDescriptor, the test's the
  // connecting end; standard input and output go nowhere. kSocketAndConsole: the same, beside
  // a sysop's terminal as with kSerialAndConsole. The sysop's terminal starts in a terminal's
  // usual settings: the door makes it raw itself. kTerminal: as kConsole, standard
  // error included, on a pseudo-terminal in a terminal's usual settings (a program that makes
  // it raw itself, such as a watcher). With any line the door inherits no other descriptor
  // of the test's. Every pseudo-terminal is 80 columns by rows.
  DoorProcess(const std::string& binary, const std::vector<std::string>& args,
              const std::string& dir, Line line, const std::vector<std::string>& env = {},
              int rows = 25);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Reads what the door sends until needle has arrived since the last Type (or the start), or
  // after the first `from` bytes received when that is given, or timeout_ms pass; true when it
  // came.
  static constexpr std::size_t kSinceTyped = static_cast<std::size_t>(-1);
  bool ReadUntil(const std::string& needle, int timeout_ms = 10000, std::size_t from = kSinceTyped);
  // ReadUntil, then what else of the prompt's frame has already come. A question throws away
  // what was typed before it was asked, and only that: a key typed once the prompt has arrived
  // is kept however long the door takes to reach its wait, so a caller answers at once, with no
  // pause that a busy machine could outlast.
  bool ReadPrompt(const std::string& needle, int timeout_ms = 10000);
  // How long "nothing more comes" is for ReadSysopTerminal and ConnectionOpen.
  static constexpr int kSettleMs = 250;
  // ReadPrompt, then Type; nothing is typed when the prompt did not come.
  bool Answer(const std::string& prompt, const std::string& keys, int timeout_ms = 10000);
  // Everything received so far.
  const std::string& Received() const { return received_; }
  // Where in Received() each read of the line ended: how the door's writes came.
  const std::vector<std::size_t>& ReadEnds() const { return read_ends_; }
  // What the sysop's terminal has been sent and not read yet, read until nothing more comes for
  // kSettleMs.
  std::string ReadSysopTerminal();
  // Everything the sysop's terminal received so far, with kSerialAndConsole.
  const std::string& ConsoleReceived() const { return console_received_; }
  // ReadUntil for the sysop's terminal (kSerialAndConsole): until needle has arrived there since
  // the last TypeAtConsole (or the start). The door brings that terminal up to date only when
  // it waits, at a prompt after it has discarded the keys typed ahead: a key typed once the
  // prompt shows there is kept, while one typed when the caller's line shows it may be lost.
  bool ReadConsoleUntil(const std::string& needle, int timeout_ms = 10000);
  // Whether the sysop's terminal is in raw mode (as its door side has set it); with kTerminal,
  // the program's own terminal.
  bool ConsoleIsRaw() const;
  void Type(const std::string& bytes);
  // Keys at the sysop's terminal.
  void TypeAtConsole(const std::string& bytes);
  // Closes our side of the line: the caller hangs up.
  void HangUp();
  // With kSocket: whether the caller's connection is still open (the test keeps the accepted
  // end as the BBS does, so the door's exit alone does not end it). What arrives is kept.
  bool ConnectionOpen();
  // Waits for the door to end; its exit code, or -1 when it did not end in time (it is then
  // killed).
  int Wait(int timeout_ms = 10000);
  int Pid() const { return pid_; }

 private:
  void Drain(int timeout_ms);
  // Drains until needle is in into (received_ or console_received_) after its first from bytes.
  bool ReadInto(const std::string& into, const std::string& needle, int timeout_ms,
                std::size_t from);

  int master_ = -1;
  int sysop_master_ = -1;
  int bbs_socket_ = -1;  // the accepted end, held as the BBS holds it
  bool drain_sysop_ = false;
  std::string console_received_;
  int pid_ = -1;
  bool reaped_ = false;
  int exit_code_ = -1;
  std::string received_;
  std::vector<std::size_t> read_ends_;
  // How much of received_ had come when the test last typed, and of console_received_ when it
  // last typed at the sysop's terminal.
  std::size_t typed_at_ = 0;
  std::size_t console_typed_at_ = 0;
};

// libfaketime, preloaded into a program a test starts so that the test sets the program's clock
// (the library itself, not its wrapper, so that a signal sent to the process reaches the
// program).
inline constexpr char kFaketimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
bool FaketimeInstalled();
// The environment that preloads it with FAKETIME=faketime: "@2026-06-15 12:00:30" starts the
// clock at that moment, "+0 x20" runs it twenty times as fast from now.
std::vector<std::string> FaketimeEnvironment(const std::string& faketime);
// The library keeps its state in a semaphore and shared memory named after the process that
// loaded it (/dev/shm/sem.faketime_sem_<pid>, /dev/shm/faketime_shm_<pid>), removed when the
// process ends normally and left when it is killed; a later process of that number then fails
// to start. Removes the two of pid: once it has been reaped, and in the child before it starts
// the program (what an earlier process of its number may have left). DoorProcess does both.
void RemoveFaketimeFiles(pid_t pid);

// Writes the DOOR.SYS of the runs' caller at path: Pat Caller on node 2 at 38400, level 20,
// 45 minutes left, ANSI; port is its first line ("COM0:" marks the session local) and
// local_display its sixth ("Y": the local screen on).
void WriteCallerDoorSys(const std::string& path, const std::string& port,
                        const std::string& local_display);

// Makes dir a door's working directory: the dictionary and instructions from data_dir, and
// GRAMBLE.CFG with the kit's lines for drop_file and the game's lines of the shipped sample.
void PrepareDoorDirectory(const std::string& data_dir, const std::string& dir,
                          const std::string& drop_file, const std::string& bbs_name);

}  // namespace gramble::testing
