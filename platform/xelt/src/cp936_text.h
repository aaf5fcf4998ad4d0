// Byte-level helpers for code page 936 text, shared by the INI parser and name comparison.
// Internal to qirra_xelt.
//
// A code page 936 character is one byte, or a lead byte 0x81-0xFE followed by a trail byte
// 0x40-0x7E or 0x80-0xFE. Trail bytes include '[' (0x5B), ']' (0x5D) and the ASCII letters,
// so anything that looks for those bytes, or folds their case, must walk whole characters.
// White space, CR, LF, '=', ';' and the quote characters all lie below 0x40 and are never a
// trail byte, so they can be found with a plain byte search.
#pragma once

#include <cstddef>
#include <string_view>

namespace qirra::ini::detail {

// Tab, LF, VT, FF, CR and space: what names and values are trimmed of.
constexpr bool IsSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr std::string_view Trim(std::string_view s) noexcept {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Length (1 or 2) of the character that starts at s[i]. A lead byte without a valid trail
// byte after it counts as a character of its own.
constexpr std::size_t CharLength(std::string_view s, std::size_t i) noexcept {
  auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x81 || lead == 0xFF || i + 1 >= s.size()) return 1;
  auto trail = static_cast<unsigned char>(s[i + 1]);
  return (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
}

}  // namespace qirra::ini::detail
