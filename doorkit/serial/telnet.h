// Telnet on a connection whose options the BBS has already negotiated: the door takes part in
// no negotiation, so every command the caller's client sends is dropped and only the data
// bytes come through. Pure: bytes in, bytes out, the state carried between reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gramble::serial {

class TelnetDecoder {
 public:
  // A subnegotiation longer than this is no option a client sends: its first bytes up to this
  // many are dropped and what follows is data again, so a peer cannot hold the input.
  static constexpr std::size_t kMaxSubnegotiation = 1024;

  // Appends the data bytes of the received bytes to out. A command split across reads is
  // completed by the next call.
  void Decode(std::string_view received, std::string& out);

 private:
  void Data(char ch, std::string& out);

  enum class State { kData, kCommand, kOption, kSub, kSubCommand };
  State state_ = State::kData;
  // A CR came last: a NUL or LF after it belongs to it (the client's ENTER).
  bool after_cr_ = false;
  std::size_t sub_length_ = 0;
};

// The bytes to send for the door's output: the data byte 255 doubled.
std::string TelnetEscape(std::string_view bytes);

}  // namespace gramble::serial
