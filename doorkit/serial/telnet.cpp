#include "doorkit/serial/telnet.h"

namespace gramble::serial {
namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kSe = 240;
constexpr unsigned char kSb = 250;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;

}  // namespace

void TelnetDecoder::Data(char ch, std::string& out) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte == kIac) {
    state_ = State::kCommand;
    return;
  }
  if (after_cr_ && (byte == '\0' || byte == '\n')) {
    after_cr_ = false;
    return;
  }
  after_cr_ = byte == '\r';
  out.push_back(ch);
}

void TelnetDecoder::Decode(std::string_view received, std::string& out) {
  for (const char ch : received) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kData:
        Data(ch, out);
        break;
      case State::kCommand:
        if (byte == kIac) {
          state_ = State::kData;
          after_cr_ = false;
          out.push_back(ch);
        } else if (byte >= kWill && byte <= kDont) {
          state_ = State::kOption;
        } else if (byte == kSb) {
          state_ = State::kSub;
          sub_length_ = 0;
        } else {
          state_ = State::kData;  // NOP, AYT, GA, a stray SE and the other two-byte commands
        }
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
      case State::kSubCommand:
        if (sub_length_++ == kMaxSubnegotiation) {
          state_ = State::kData;
          Data(ch, out);
        } else if (state_ == State::kSubCommand) {
          // IAC SE ends it; IAC IAC is a 255 inside it; anything else after IAC is dropped.
          state_ = byte == kSe ? State::kData : State::kSub;
        } else if (byte == kIac) {
          state_ = State::kSubCommand;
        }
        break;
    }
  }
}

std::string TelnetEscape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    out.push_back(ch);
    if (static_cast<unsigned char>(ch) == kIac) out.push_back(ch);
  }
  return out;
}

}  // namespace gramble::serial
