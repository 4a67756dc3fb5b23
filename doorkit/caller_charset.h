// The caller's character set: a terminal of the BBS era shows one code page 437 character per
// byte; a terminal of today reads UTF-8. The door composes and keeps track of code page 437
// throughout and turns it into UTF-8 only on the way out to such a caller, with the table the
// local console's mirror uses; typing from such a caller is read a character at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gramble {

enum class CallerCharset { kDetect, kCp437, kUtf8 };

// "CP437", "UTF8" (or "UTF-8") or "DETECT" in any letter case (blanks around ignored); nullopt
// otherwise.
std::optional<CallerCharset> CallerCharsetFromWord(std::string_view word);

// Turns a UTF-8 caller's bytes into keys: a character of several bytes is one key, kWideKey.
// A sequence that breaks off (a byte that cannot continue it) is given up and that byte read
// afresh, so a lost or garbled byte costs at most the character it belonged to.
class Utf8KeyReader {
 public:
  // Outside every byte, so the input rules drop it as they drop every key outside 32-126.
  static constexpr int kWideKey = 256;

  // The key the byte completes; nullopt while a character still waits for its bytes.
  std::optional<int> Feed(unsigned char byte);
  void Reset() { remaining_ = 0; }

 private:
  int remaining_ = 0;  // continuation bytes the character still needs
};

}  // namespace gramble
