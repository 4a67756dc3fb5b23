#include "doorkit/caller_keys.h"

namespace gramble {
namespace {

// What one output sets apart at most, and what is set apart at most in all: a caller flooding
// the line cannot hold the door in the reading nor fill its memory. What is beyond waits on the
// line, behind the keys set apart, as if typed after the output.
constexpr int kMostBytesSetAside = 1024;
constexpr std::size_t kMostKeysSetAside = 4096;

// The key a byte off the line completes, if any.
std::optional<int> Decode(Kit& kit, unsigned char byte) {
  const auto typed = kit.CallerEscapes.Feed(byte, kit.clock.MonotonicMs());
  if (!typed) return std::nullopt;
  if (!kit.CallerUtf8) return *typed;
  return kit.CallerKeys.Feed(*typed);
}

}  // namespace

int ReadCallerKey(Kit& kit) {
  if (!kit.CallerKeysSetAside.empty()) {
    const int key = kit.CallerKeysSetAside.front();
    kit.CallerKeysSetAside.pop_front();
    return key;
  }
  while (kit.port.DataWaiting() == 1) {
    // 0 stands for no byte; a NUL the caller sends is no key either.
    const auto byte = static_cast<unsigned char>(kit.port.ReadChar());
    if (byte == 0) continue;
    if (const auto key = Decode(kit, byte)) return *key;
  }
  return 0;
}

void SetAsideCallerInput(Kit& kit) {
  if (kit.caller.IsLocal != 0 || !kit.port.IsOpen()) return;
  for (int n = 0; n < kMostBytesSetAside && kit.CallerKeysSetAside.size() < kMostKeysSetAside &&
                  kit.port.DataWaiting() == 1;
       ++n) {
    const auto byte = static_cast<unsigned char>(kit.port.ReadChar());
    if (byte == 0) continue;
    if (const auto key = Decode(kit, byte)) kit.CallerKeysSetAside.push_back(*key);
  }
}

// The decoders keep their state: a sequence that began before the output and ends after it
// is still dropped whole.
void FlushCallerInput(Kit& kit) { kit.CallerKeysSetAside.clear(); }

void DiscardCallerInput(Kit& kit) {
  kit.port.PurgeInput();
  kit.CallerKeysSetAside.clear();
  kit.CallerEscapes.Reset();
  kit.CallerKeys.Reset();
}

}  // namespace gramble
