#include "doorkit/caller_charset.h"

#include "base/text.h"

namespace gramble {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many continuation bytes follow a lead byte; 0 for a byte that leads no character (an
// overlong form's C0 and C1, and F5 and above, past the last code point).
int ContinuationsAfter(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

}  // namespace

std::optional<CallerCharset> CallerCharsetFromWord(std::string_view word) {
  const std::string upper = UpperAscii(TrimBlanks(word));
  if (upper == "CP437") return CallerCharset::kCp437;
  if (upper == "UTF8" || upper == "UTF-8") return CallerCharset::kUtf8;
  if (upper == "DETECT") return CallerCharset::kDetect;
  return std::nullopt;
}

std::optional<int> Utf8KeyReader::Feed(unsigned char byte) {
  if (remaining_ > 0 && IsContinuation(byte)) {
    if (--remaining_ == 0) return kWideKey;
    return std::nullopt;
  }
  remaining_ = 0;
  if (byte < 0x80) return byte;
  if (IsContinuation(byte)) return kWideKey;  // a stray one: a key the rules drop
  remaining_ = ContinuationsAfter(byte);
  if (remaining_ == 0) return kWideKey;
  return std::nullopt;
}

}  // namespace gramble
