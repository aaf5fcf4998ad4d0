// Test support: bytes as a failure message can show them. Printable ASCII stands as it is;
// every other byte (code page 936 text, control characters) and the backslash become \xNN, so
// that two texts that print alike are alike.
#pragma once

#include <string>
#include <string_view>

namespace zandrik::testing {

std::string Escaped(std::string_view bytes);

}  // namespace zandrik::testing
