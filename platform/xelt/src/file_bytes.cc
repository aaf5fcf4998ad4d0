// Decoding a settings file's bytes before parsing.
#include <string>

#include "qirra/codepage.h"
#include "qirra/ini.h"

namespace qirra::ini {

Document ParseFileBytes(std::string_view bytes) {
  Encoding encoding{};
  int bomLength = 0;
  if (!DetectByteOrderMark(bytes, encoding, bomLength)) return Document::Parse(bytes);
  // With replacement on the conversion cannot fail: what code page 936 cannot hold, and
  // any invalid sequence, becomes '?'.
  std::string text;
  ConvertEncoding(bytes.substr(static_cast<std::size_t>(bomLength)), encoding, Encoding::kCp936,
                  text, /*replace=*/true);
  return Document::Parse(text);
}

}  // namespace qirra::ini
