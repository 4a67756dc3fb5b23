// The caller's line as the door kit sees it: the nine operations of the serial-port kit,
// with one backend for a tty device, one for the BBS's own connection on standard
// input/output, one for a telnet socket handed over by the BBS, and an in-memory fake for
// tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/clock.h"

namespace gramble::serial {

// Flow-control modes of OpenPort; the door always asks for kFlowBoth.
enum FlowControl : int { kFlowNone = 0, kFlowXonXoff = 1, kFlowRtsCts = 2, kFlowBoth = 3 };

// The driver's "present" answer (hexadecimal 1954) left in OpenPort's status variable.
inline constexpr std::int16_t kFossilPresent = 6484;

// How long output may wait for XON or CTS before the line counts as gone: a caller must not
// hold a node by pressing Ctrl-S.
inline constexpr int kDefaultStallLimitMs = 300 * 1000;

// While a backend waits (output held back, WaitSeconds) it looks at the carrier and the stop
// check this often: a dropped DCD does not wake poll() on a line opened with CLOCAL, and a
// signal that comes just before poll() does not wake it either.
inline constexpr int kWaitSliceMs = 250;

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // status: in, an IRQ override (tty backend: ignored); out, the driver's answer.
  // speed 0 keeps the line settings the BBS left. flow is a FlowControl mode.
  virtual void OpenPort(int port, std::int16_t& status, std::int32_t speed, int flow) = 0;
  // Releases the port with the line's settings restored. Never hangs the caller up: DTR stays
  // as it was, so the idle-window reset can close and reopen safely.
  virtual void ClosePort() = 0;
  virtual void PurgeInput() = 0;
  // 1 when a received byte waits, else 0; 0 and the carrier-loss event when the carrier is gone.
  virtual int DataWaiting() = 0;
  // The next received byte, or 0 when none waits. Never blocks.
  virtual int ReadChar() = 0;
  // 1 when the port is open and the carrier is gone; 0 otherwise (also when no port is open).
  virtual int NoCarrier() = 0;
  virtual void SetDtr(int on) = 0;
  // Sends the bytes in order, honouring flow control; stops and raises the carrier-loss event
  // when the carrier goes or output stalls past the stall limit. Nothing when no port is open.
  virtual void SendString(std::string_view bytes) = 0;
  // Sleeps n seconds (0 returns at once); a signal does not cut the sleep short, the stop
  // check does.
  virtual void WaitSeconds(int n) = 0;

  // Whether a modem stands on the line, to be hung up and taken off hook at a log-off. A
  // connection without one ends with SetDtr(0) (or is the BBS's to end).
  virtual bool HasModem() const { return true; }
  // Whether ClosePort lets go of a device, which the idle window's reset then gives two seconds
  // to settle before it opens it again. A connection the BBS handed over, and a line without
  // modem lines, stay open: closing them only marks them closed, so their reset waits for nothing.
  virtual bool ReleasedOnClose() const { return true; }

  // A descriptor that polls readable when a byte arrives (or the line hangs up); -1 when none.
  virtual int WaitHandle() const = 0;
  virtual bool IsOpen() const = 0;

  // The carrier-loss event: raised by DataWaiting, ReadChar, NoCarrier or SendString when they
  // find the carrier gone; the kit tests it at every call.
  bool CarrierLossRaised() const { return carrier_loss_raised_; }
  void ClearCarrierLoss() { carrier_loss_raised_ = false; }

  // Asked by every wait of the port: once it answers true, output that would have to wait is
  // dropped and WaitSeconds returns, so a door told to stop is not held by its line. The kit
  // installs its hang-up-signal test here; the line itself stays as it is.
  void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }

 protected:
  void RaiseCarrierLoss() { carrier_loss_raised_ = true; }
  bool StopRequested() const { return stop_ && stop_(); }

  // WaitSeconds as every backend on a real line does it, sleeping on the clock.
  void SleepSeconds(Clock& clock, int n);

  enum class SendEnd { kSent, kStopped, kGone };
  // The send loop every backend shares, waiting and counting time on the clock. write_some writes
  // what it can of the bytes without blocking and returns how many, or -1 with errno (EAGAIN,
  // EWOULDBLOCK: no room now). Between pieces it waits for room on fd, a slice at a time, until
  // stall_limit_ms passes without progress (the line counts as gone) or the stop check answers (the
  // rest is dropped); line_gone, when given, is asked after every wait (a carrier that dropped).
  SendEnd SendPaced(Clock& clock, int fd, std::string_view bytes, int stall_limit_ms,
                    const std::function<long(std::string_view)>& write_some,
                    const std::function<bool()>& line_gone = {});

 private:
  bool carrier_loss_raised_ = false;
  std::function<bool()> stop_;
};

// A tty device: port n is /dev/ttyS<n-1> unless the environment variable GRAMBLE_COM<n> names
// another device (a USB adapter, or a pseudo-terminal a BBS or a test made).
std::unique_ptr<SerialPort> MakeUartPort(Clock& clock, int stall_limit_ms = kDefaultStallLimitMs);

// The BBS's own connection: the caller is on standard input and output.
std::unique_ptr<SerialPort> MakeStdioPort(Clock& clock, int stall_limit_ms = kDefaultStallLimitMs);

// The device path that OpenPort uses for port n.
std::string UartDevicePath(int port);

// A serial device the BBS opened and handed over as descriptor fd: the tty backend on it,
// opening nothing by name. The descriptor's flags are left as they are, since the BBS shares
// its file description, and closing the port never closes it.
std::unique_ptr<SerialPort> MakeUartPortOn(Clock& clock, int fd,
                                           int stall_limit_ms = kDefaultStallLimitMs);

// A connected telnet socket the BBS handed over as descriptor fd, the negotiation done. The
// port never changes the descriptor's flags nor closes it; SetDtr(0) ends the connection.
std::unique_ptr<SerialPort> MakeSocketPort(Clock& clock, int fd,
                                           int stall_limit_ms = kDefaultStallLimitMs);

// Connects to HOST:PORT (an IPv6 address in brackets), the port a host listens on for its door;
// the connected socket's descriptor, or -1 with why set when it cannot be made within seconds.
int ConnectTo(const std::string& host_port, std::string& why);

// What a descriptor handed over by the BBS is, checked before it becomes the caller's line.
enum class DescriptorKind { kNotOpen, kSocket, kTerminal, kOther };
DescriptorKind KindOfDescriptor(int fd);

}  // namespace gramble::serial
