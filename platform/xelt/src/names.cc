#include "qirra/ini.h"

#include "cp936_text.h"

namespace qirra::ini {
namespace {

constexpr char FoldAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

}  // namespace

// Only single-byte characters are folded: the trail byte of a double-byte character may be
// an ASCII letter, and folding it would make two different characters (0x81 0x41 and
// 0x81 0x61) compare equal.
bool NamesEqual(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  while (i < a.size()) {
    std::size_t n = detail::CharLength(a, i);
    if (n != detail::CharLength(b, i)) return false;
    if (n == 1) {
      if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    } else if (a.substr(i, n) != b.substr(i, n)) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace qirra::ini
