// ReadSoon(address): a hint that the caller reads the memory at `address` soon, so that the
// processor may fetch it while other work goes on. It changes no result; where the compiler
// offers no such hint it does nothing.
#pragma once

namespace qirra {

inline void ReadSoon(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

}  // namespace qirra
