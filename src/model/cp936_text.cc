#include "model/cp936_text.h"

#include <cstdint>
#include <cstring>

#include "model/byte_words.h"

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
  std::size_t i = 0;
  // Names are mostly ASCII: whole words at a time while they are.
  for (; i + sizeof(std::uint64_t) <= length; i += sizeof(std::uint64_t)) {
    std::uint64_t word = words::Load(bytes + i);
    if (word & words::kTops) break;
    words::Store(bytes + i, words::UpperCaseAscii(word));
  }
  while (i < length) {
    std::size_t n = CharacterLength(text, i);
    if (n == 1) bytes[i] = AsciiUpper(bytes[i]);
    i += n;
  }
}

namespace {

// True when upper-casing `text` changes nothing: ASCII without a lower-case letter. Most names
// arrive in upper case; they are then left as they are, without a writable buffer.
bool UpperCaseAscii(std::string_view text) noexcept {
  std::uint64_t lower = 0;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word = words::Load(text.data() + i);
    lower |= (word ^ words::UpperCaseAscii(word)) | (word & words::kTops);
  }
  if (i < text.size()) {
    std::uint64_t word = 0;  // NUL bytes have no case
    std::memcpy(&word, text.data() + i, text.size() - i);
    lower |= (word ^ words::UpperCaseAscii(word)) | (word & words::kTops);
  }
  return lower == 0;
}

}  // namespace

void UpperCaseInPlace(CString& text) {
  int length = text.GetLength();
  if (length == 0 || UpperCaseAscii(text.View())) return;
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
