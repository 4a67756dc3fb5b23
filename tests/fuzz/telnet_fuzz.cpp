// Feeds arbitrary bytes, cut into arbitrary reads, to the telnet decoder: the data never grows
// past what came, the cut never changes it, and the door's own escaped output, which holds no
// command, always decodes back to itself (but for the NUL or LF after a CR, an ENTER's tail).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/serial/telnet.h"

namespace {

using gramble::serial::TelnetDecoder;
using gramble::serial::TelnetEscape;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string DecodeWhole(std::string_view bytes) {
  TelnetDecoder decoder;
  std::string out;
  decoder.Decode(bytes, out);
  return out;
}

// What the decoder makes of data without commands: a NUL or LF right after a CR is dropped.
std::string WithoutEnterTails(std::string_view data) {
  std::string out;
  bool after_cr = false;
  for (const char ch : data) {
    if (after_cr && (ch == '\0' || ch == '\n')) {
      after_cr = false;
      continue;
    }
    after_cr = ch == '\r';
    out.push_back(ch);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the length of each read.
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string whole = DecodeWhole(bytes);
  Check(whole.size() <= bytes.size());

  TelnetDecoder decoder;
  std::string cut;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Decode(bytes.substr(at, piece), cut);
  }
  Check(cut == whole);

  Check(DecodeWhole(TelnetEscape(bytes)) == WithoutEnterTails(bytes));
  return 0;
}
