// Eight bytes of a text at a time: for the few loops over short texts that every cached check
// runs (upper-casing the plug-in name, building its row filter). Loads and stores go through
// memcpy, so any alignment will do; byte 0 of a text is the word's lowest byte, as on every
// little-endian machine this builds for (the static_assert below holds the build to it).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zandrik::words {

static_assert(std::endian::native == std::endian::little, "byte 0 must be the lowest byte");

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kTops = 0x80 * kOnes;

inline std::uint64_t Load(const char* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline void Store(char* bytes, std::uint64_t word) noexcept {
  std::memcpy(bytes, &word, sizeof word);
}

// 0x80 in exactly the bytes of `word` that are 0, nothing elsewhere (no carry between bytes).
constexpr std::uint64_t ZeroBytes(std::uint64_t word) noexcept {
  std::uint64_t low = (word & ~kTops) + ~kTops;
  return ~(low | word | ~kTops);
}

// 0x80 in exactly the bytes of `word` that equal `byte`.
constexpr std::uint64_t BytesEqualTo(std::uint64_t word, unsigned char byte) noexcept {
  return ZeroBytes(word ^ (byte * kOnes));
}

// How many bytes come before the first one marked in `marks` (as ZeroBytes marks them); 8
// when none is.
constexpr std::size_t BytesBefore(std::uint64_t marks) noexcept {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// The marks of `marks` in the first `count` bytes (0 to 7) only.
// Upper-cases eight bytes that are all below 0x80 at once: none of them is a lead byte, so each
// is a character of its own. A byte gets its top bit from adding 0x80 - 'a' when it is 'a' or
// above, and from adding 0x80 - 'z' - 1 when it is above 'z'; no sum carries into the next
// byte. Those between get bit 0x20 cleared.
constexpr std::uint64_t UpperCaseAscii(std::uint64_t word) noexcept {
  std::uint64_t fromA = word + (0x80 - 'a') * kOnes;
  std::uint64_t pastZ = word + (0x80 - 'z' - 1) * kOnes;
  std::uint64_t lower = fromA & ~pastZ & kTops;
  return word ^ (lower >> 2);
}

constexpr std::uint64_t MarksBefore(std::uint64_t marks, std::size_t count) noexcept {
  return marks & ((std::uint64_t{1} << (8 * count)) - 1);
}

}  // namespace zandrik::words
