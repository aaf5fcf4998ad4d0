// What the converters of both systems share: the byte-order marks.
#include "qirra/codepage.h"

namespace qirra {

bool DetectByteOrderMark(std::string_view bytes, Encoding& encoding, int& bomLength) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = Encoding::kUtf8;
    bomLength = 3;
    return true;
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = Encoding::kUtf16Le;
    bomLength = 2;
    return true;
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = Encoding::kUtf16Be;
    bomLength = 2;
    return true;
  }
  return false;
}

}  // namespace qirra
