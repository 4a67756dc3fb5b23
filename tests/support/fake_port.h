// An in-memory line for tests: bytes the test feeds are what the caller typed; everything the
// door sends is kept for the test to read.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "doorkit/serial/serial_port.h"

namespace gramble::serial {

class FakePort : public SerialPort {
 public:
  void OpenPort(int port, std::int16_t& status, std::int32_t speed, int flow) override;
  void ClosePort() override;
  void PurgeInput() override;
  int DataWaiting() override;
  int ReadChar() override;
  int NoCarrier() override;
  void SetDtr(int on) override;
  void SendString(std::string_view bytes) override;
  void WaitSeconds(int n) override;
  bool HasModem() const override { return has_modem; }
  bool ReleasedOnClose() const override { return released_on_close; }
  int WaitHandle() const override { return -1; }
  bool IsOpen() const override { return open_; }

  // What the caller types.
  void Feed(std::string_view bytes) { input_.insert(input_.end(), bytes.begin(), bytes.end()); }
  // Drops the carrier; with after_bytes > 0 it drops once that many more bytes were sent.
  void HangUp(std::size_t after_bytes = 0);
  // Everything sent so far, and taking it (the test reads and clears).
  const std::string& Sent() const { return sent_; }
  std::string TakeSent();

  std::size_t PendingInput() const { return input_.size(); }
  // What a descriptor of the line would poll: readable with input waiting or once hung up.
  bool Readable() const { return open_ && (!input_.empty() || !carrier_); }
  bool Dtr() const { return dtr_; }
  int OpenCount() const { return open_count_; }
  int LastPortNumber() const { return port_; }
  // Called with the seconds of every WaitSeconds, so a fake clock can advance.
  std::function<void(int)> on_wait;
  // Called with every string sent, once it is sent: the caller's terminal can answer it.
  std::function<void(std::string_view)> on_send;
  // A line with a modem (a serial line), or one without (a socket).
  bool has_modem = true;
  bool released_on_close = true;
  // The status OpenPort reports.
  std::int16_t open_status = kFossilPresent;

 private:
  bool CarrierPresent();

  std::deque<char> input_;
  std::string sent_;
  bool open_ = false;
  bool carrier_ = true;
  std::size_t hang_up_after_ = 0;
  bool hang_up_pending_ = false;
  bool dtr_ = true;
  int open_count_ = 0;
  int port_ = 0;
};

}  // namespace gramble::serial
