// Rules of the encodings that both systems' converters share. Internal to qirra_afx.
#pragma once

#include <cstddef>
#include <string_view>

#include "qirra/codepage.h"

namespace qirra::detail {

// Length of the invalid or unconvertible input character at `p`, so that it can be
// replaced by one '?'.
inline std::size_t SkipLength(Encoding from, const char* p, std::size_t left) {
  switch (from) {
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      if (left < 2) return left;
      // A high surrogate and the low surrogate after it are one character; a surrogate
      // without its partner is one unit, and the unit after it is a character of its own.
      auto high = [&](std::size_t at) {
        return static_cast<unsigned char>(from == Encoding::kUtf16Le ? p[at + 1] : p[at]);
      };
      bool pair =
          left >= 4 && high(0) >= 0xD8 && high(0) <= 0xDB && high(2) >= 0xDC && high(2) <= 0xDF;
      return pair ? 4 : 2;
    }
    case Encoding::kCp936:
    case Encoding::kGb18030: {
      // A lead byte is one character with the trail byte after it, and in GB18030 with a
      // digit, a lead byte and a digit after it; without them it stands alone, so the byte
      // after a character cut in two is read for what it is.
      auto at = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
      auto lead = [&](std::size_t i) { return at(i) >= 0x81 && at(i) <= 0xFE; };
      auto digit = [&](std::size_t i) { return at(i) >= 0x30 && at(i) <= 0x39; };
      if (!lead(0) || left < 2) return 1;
      if (from == Encoding::kGb18030 && left >= 4 && digit(1) && lead(2) && digit(3)) return 4;
      return (at(1) >= 0x40 && at(1) <= 0xFE && at(1) != 0x7F) ? 2 : 1;
    }
    case Encoding::kUtf8: {
      std::size_t n = 1;
      while (n < left && n < 4 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
      return n;
    }
  }
  return 1;
}

// Encodings in which every byte below 0x80 is that ASCII character alone.
constexpr bool AsciiCompatible(Encoding e) {
  return e == Encoding::kCp936 || e == Encoding::kUtf8 || e == Encoding::kGb18030;
}

inline bool AllAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The '?' that stands for a character that could not be converted, in `to`.
inline std::string_view ReplacementMark(Encoding to) {
  if (to == Encoding::kUtf16Le) return std::string_view("?\0", 2);
  if (to == Encoding::kUtf16Be) return std::string_view("\0?", 2);
  return "?";
}

}  // namespace qirra::detail
