// Equality of two byte runs, up to 64 bytes compared in place without a call (longer ones by
// memcmp): for the row filter's constant pieces and the memo's literals, a few to a few dozen
// bytes compared at every cached selection. Internal to qirra_ado.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qirra::ado {

// True when the `size` bytes at `a` and at `b` are the same.
inline bool SameBytes(const char* a, const char* b, std::size_t size) noexcept {
  auto word = [](const char* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  if (size >= 8 && size <= 16) {
    // The first eight bytes and the last eight, which overlap when there are fewer than 16.
    std::size_t last = size - 8;
    return ((word(a) ^ word(b)) | (word(a + last) ^ word(b + last))) == 0;
  }
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  if (size <= 64) {
    // Whole words, then the last eight bytes (overlapping the words before): a filter's text
    // is compared without a call.
    std::uint64_t differ = 0;
    std::size_t i = 0;
    for (; i + 8 < size; i += 8) differ |= word(a + i) ^ word(b + i);
    return (differ | (word(a + size - 8) ^ word(b + size - 8))) == 0;
  }
  return std::memcmp(a, b, size) == 0;
}

}  // namespace qirra::ado
