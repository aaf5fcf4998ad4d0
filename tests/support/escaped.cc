/*
 * Turns bytes into printable ASCII one at a time.
 */
#include "escaped.h"

#include <cstdio>

namespace zandrik::testing {

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // Backslash, x, two digits and the terminator; `c` is unsigned, so two digits always
      // suffice.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace zandrik::testing
