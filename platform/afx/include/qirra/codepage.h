// Conversion between code page 936 and Unicode encodings, as Windows' code-page functions do.
//
// Each function converts the whole input or fails: on failure it returns false and leaves
// `out` empty, unless `replace` is set, in which case a character that the target cannot
// hold (or an invalid input sequence) becomes '?' and the conversion goes on.
#pragma once

#include <string>
#include <string_view>

#include "qirra/types.h"

namespace qirra {

enum class Encoding { kCp936, kUtf8, kUtf16Le, kUtf16Be, kGb18030 };

// True when this system can convert from and to `e`. GB18030 is Windows' code page 54936,
// which not every Windows (nor Wine) has; where it is missing, every conversion from or to it
// fails. Every other encoding is always there.
QIRRA_AFX_API bool EncodingAvailable(Encoding e) noexcept;

// Converts `in` from `from` to `to`.
QIRRA_AFX_API bool ConvertEncoding(std::string_view in, Encoding from, Encoding to,
                                   std::string& out, bool replace = false);

inline bool Utf8ToCp936(std::string_view in, std::string& out, bool replace = false) {
  return ConvertEncoding(in, Encoding::kUtf8, Encoding::kCp936, out, replace);
}
inline bool Cp936ToUtf8(std::string_view in, std::string& out, bool replace = false) {
  return ConvertEncoding(in, Encoding::kCp936, Encoding::kUtf8, out, replace);
}

// Detects a byte-order mark at the start of `bytes`: sets `encoding` and `bomLength` and
// returns true for UTF-8, UTF-16 LE and UTF-16 BE marks.
QIRRA_AFX_API bool DetectByteOrderMark(std::string_view bytes, Encoding& encoding, int& bomLength);

}  // namespace qirra
