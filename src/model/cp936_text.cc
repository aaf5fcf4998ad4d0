#include "model/cp936_text.h"

namespace zandrik {

namespace {

constexpr char AsciiUpper(char c) noexcept { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Length in bytes of the character that starts at `i`.
std::size_t CharacterLength(std::string_view text, std::size_t i) noexcept {
  return (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

}  // namespace

void UpperCaseBytes(char* bytes, std::size_t length) noexcept {
  std::string_view text(bytes, length);
  for (std::size_t i = 0; i < length;) {
    std::size_t n = CharacterLength(text, i);
    if (n == 1) bytes[i] = AsciiUpper(bytes[i]);
    i += n;
  }
}

void UpperCaseInPlace(CString& text) {
  int length = text.GetLength();
  if (length == 0) return;
  char* bytes = text.GetBuffer(length);
  UpperCaseBytes(bytes, static_cast<std::size_t>(length));
  text.ReleaseBuffer(length);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size();) {
    std::size_t n = CharacterLength(a, i);
    if (n == 2) {
      // The lead bytes are equal only when b has a character of the same length here.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace zandrik
