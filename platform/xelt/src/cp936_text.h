// Byte-level helpers for code page 936 text and the line rules of INI files, shared by the INI
// parser, the INI editor and name comparison.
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

// Calls `line(text, end)` for each line of `text`, with its line end (empty for a last line
// without one); CR LF, LF and CR all end a line.
template <typename F>
constexpr void ForEachLine(std::string_view text, F&& line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::size_t next = end < text.size() ? end + 1 : end;
    if (end < text.size() && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    line(text.substr(start, end - start), text.substr(end, next - end));
    start = next;
  }
}

// Position of the last ']' that is a character of its own (not a trail byte) in `line`, or
// npos.
constexpr std::size_t LastClosingBracket(std::string_view line) noexcept {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); i += CharLength(line, i))
    if (line[i] == ']') found = i;
  return found;
}

// True when `line` (one line of code page 936 text, without its line end) is a section
// header, whose name (trimmed) is then set: `[` first after white space, and a `]` of its own
// after it; text after the last `]` is dropped.
constexpr bool HeaderName(std::string_view line, std::string_view& name) noexcept {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  std::size_t close = LastClosingBracket(line);
  if (close == std::string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

// True when `line` is a comment: `;` first after white space.
constexpr bool IsComment(std::string_view line) noexcept {
  line = Trim(line);
  return !line.empty() && line.front() == ';';
}

// True when `line`, neither a comment nor a header, is a key line, whose key (trimmed) is then
// set. '=' is below 0x40 and never a trail byte, so the first '=' byte is the first '='.
constexpr bool KeyName(std::string_view line, std::string_view& key) noexcept {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  return true;
}

}  // namespace qirra::ini::detail
