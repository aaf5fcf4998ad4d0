// Text fields of a GroupInfo record: fixed-size byte arrays holding NUL-terminated code page
// 936 text.
//
// Writing cuts the text to the field's size less one byte (a double-byte character may be
// cut in two) and always terminates it; the bytes after the text are zeroed. Reading stops at
// the terminator or at the field's end, so a record from outside without a terminator is
// still read within its field.
#pragma once

#include <cstddef>
#include <string_view>

namespace zandrik {

void WriteFieldBytes(char* field, std::size_t size, std::string_view text) noexcept;
std::string_view ReadFieldBytes(const char* field, std::size_t size) noexcept;

template <std::size_t N>
void WriteField(char (&field)[N], std::string_view text) noexcept {
  WriteFieldBytes(field, N, text);
}

template <std::size_t N>
std::string_view ReadField(const char (&field)[N]) noexcept {
  return ReadFieldBytes(field, N);
}

}  // namespace zandrik
