#include "doorkit/caller_keys.h"
#include "doorkit/serial/serial_port.h"

namespace gramble {
namespace {

// What one output sets apart at most, and what is set apart at most in all: a caller flooding
// the line cannot hold the door in the reading nor fill its memory. What is beyond waits on the
// line, behind the keys set apart, as if typed after the output.
constexpr int kMostBytesSetAside = 1024;
constexpr std::size_t kMostKeysSetAside = 4096;

// The key a byte off the line completes, if any.
std::optional<int> Decode(Kit& kit, unsigned char byte) {
  const auto typed = kit.input.CallerEscapes.Feed(byte, kit.clock.MonotonicMs());
  if (!typed) return std::nullopt;
  if (!kit.output.CallerUtf8) return *typed;
  return kit.input.CallerKeys.Feed(*typed);
}

}  // namespace

std::optional<int> ReadCallerKey(Kit& kit) {
  if (!kit.input.KeysSetAside.empty()) {
    const int key = kit.input.KeysSetAside.front();
    kit.input.KeysSetAside.pop_front();
    return key;
  }
  while (kit.line.port.DataWaiting() == 1) {
    // A NUL the caller sends (a terminal's padding) is dropped before the sequences are read,
    // so that it never breaks one off.
    const auto byte = static_cast<unsigned char>(kit.line.port.ReadChar());
    if (byte == 0) continue;
    if (const auto key = Decode(kit, byte)) return key;
  }
  return std::nullopt;
}

void SetAsideCallerInput(Kit& kit) {
  if (kit.caller.IsLocal || !kit.line.port.IsOpen()) return;
  for (int n = 0; n < kMostBytesSetAside && kit.input.KeysSetAside.size() < kMostKeysSetAside &&
                  kit.line.port.DataWaiting() == 1;
       ++n) {
    const auto byte = static_cast<unsigned char>(kit.line.port.ReadChar());
    if (byte == 0) continue;
    if (const auto key = Decode(kit, byte)) kit.input.KeysSetAside.push_back(*key);
  }
}

// The decoders keep their state: a sequence that began before the output and ends after it
// is still dropped whole.
void FlushCallerInput(Kit& kit) { kit.input.KeysSetAside.clear(); }

void DiscardCallerInput(Kit& kit) {
  kit.line.port.PurgeInput();
  kit.input.KeysSetAside.clear();
  kit.input.CallerEscapes.Reset();
  kit.input.CallerKeys.Reset();
}

}  // namespace gramble
