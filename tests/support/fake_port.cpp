#include "tests/support/fake_port.h"

#include <utility>

namespace gramble::serial {

void FakePort::OpenPort(int port, std::int16_t& status, std::int32_t /*speed*/, int /*flow*/) {
  open_ = true;
  ++open_count_;
  port_ = port;
  status = open_status;
}

void FakePort::ClosePort() { open_ = false; }

void FakePort::PurgeInput() { input_.clear(); }

void FakePort::HangUp(std::size_t after_bytes) {
  if (after_bytes == 0) {
    carrier_ = false;
    hang_up_pending_ = false;
    return;
  }
  hang_up_after_ = after_bytes;
  hang_up_pending_ = true;
}

std::string FakePort::TakeSent() { return std::exchange(sent_, {}); }

bool FakePort::CarrierPresent() { return carrier_; }

int FakePort::DataWaiting() {
  if (!open_) return 0;
  if (!CarrierPresent()) {
    RaiseCarrierLoss();
    return 0;
  }
  return input_.empty() ? 0 : 1;
}

int FakePort::ReadChar() {
  if (DataWaiting() == 0) return 0;
  const auto byte = static_cast<unsigned char>(input_.front());
  input_.pop_front();
  return byte;
}

int FakePort::NoCarrier() {
  if (!open_ || CarrierPresent()) return 0;
  RaiseCarrierLoss();
  return 1;
}

void FakePort::SetDtr(int on) { dtr_ = on != 0; }

void FakePort::SendString(std::string_view bytes) {
  if (!open_) return;
  if (!CarrierPresent()) RaiseCarrierLoss();
  for (char c : bytes) {
    if (!CarrierPresent()) {
      RaiseCarrierLoss();
      return;
    }
    sent_.push_back(c);
    if (hang_up_pending_ && --hang_up_after_ == 0) {
      hang_up_pending_ = false;
      carrier_ = false;
    }
  }
  if (on_send) on_send(bytes);
}

void FakePort::WaitSeconds(int n) {
  if (on_wait) on_wait(n);
}

}  // namespace gramble::serial
