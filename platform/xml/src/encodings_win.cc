#include "encodings.h"

#include <libxml/encoding.h>
#include <windows.h>

#include <cstring>
#include <initializer_list>

namespace qirra::xml {
namespace {

constexpr UINT kGbk = 936;
constexpr UINT kGb18030 = 54936;

// Length of the character that starts at in[0]: one byte below 0x81 or at 0xFF, four for a
// GB18030 lead byte followed by a digit, two otherwise.
int CharLength(UINT codePage, const unsigned char* in, int left) {
  if (in[0] < 0x81 || in[0] == 0xFF) return 1;
  if (codePage == kGb18030 && left >= 2 && in[1] >= 0x30 && in[1] <= 0x39) return 4;
  return 2;
}

// libxml2's input converter: `in` in the code page to UTF-8 in `out`. Converts whole
// characters while they fit; a character cut off at the end of `in` waits for the next call.
// -2 at an invalid sequence, with *inlen at its start.
int Decode(UINT codePage, unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  int inLeft = *inlen;
  int outRoom = *outlen;
  int read = 0;
  int written = 0;
  int result = 0;
  while (read < inLeft) {
    if (in[read] < 0x80) {
      if (written >= outRoom) break;
      out[written++] = in[read++];
      continue;
    }
    int length = CharLength(codePage, in + read, inLeft - read);
    if (read + length > inLeft) break;
    wchar_t wide[2];
    int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS,
                                    reinterpret_cast<const char*>(in + read), length, wide, 2);
    char utf8[8];
    int bytes = units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8, nullptr,
                                                nullptr)
                          : 0;
    if (bytes <= 0) {
      result = -2;
      break;
    }
    if (written + bytes > outRoom) break;
    std::memcpy(out + written, utf8, static_cast<std::size_t>(bytes));
    written += bytes;
    read += length;
  }
  *inlen = read;
  *outlen = written;
  return result < 0 ? result : written;
}

int DecodeGbk(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return Decode(kGbk, out, outlen, in, inlen);
}

int DecodeGb18030(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return Decode(kGb18030, out, outlen, in, inlen);
}

}  // namespace

void RegisterSystemEncodings() {
  // GB2312 files are code page 936 in practice (see load.cc).
  for (const char* name : {"GBK", "GB2312", "CP936"})
    xmlNewCharEncodingHandler(name, DecodeGbk, nullptr);
  if (IsValidCodePage(kGb18030)) xmlNewCharEncodingHandler("GB18030", DecodeGb18030, nullptr);
}

}  // namespace qirra::xml
