// POSIX: code-page conversion through iconv.
#include <iconv.h>

#include <cerrno>

#include "qirra/codepage.h"

namespace qirra {
namespace {

const char* IconvName(Encoding e) {
  switch (e) {
    case Encoding::kCp936:
      return "CP936";
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kUtf16Le:
      return "UTF-16LE";
    case Encoding::kUtf16Be:
      return "UTF-16BE";
    case Encoding::kGb18030:
      return "GB18030";
  }
  return "UTF-8";
}

// Length of the invalid or unconvertible input character at `p`, so that it can be
// replaced by one '?'.
std::size_t SkipLength(Encoding from, const char* p, std::size_t left) {
  switch (from) {
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      if (left < 2) return left;
      // A high surrogate and the low surrogate after it are one character; a surrogate
      // without its partner is one unit, and the unit after it is a character of its own.
      auto high = [&](std::size_t at) {
        return static_cast<unsigned char>(from == Encoding::kUtf16Le ? p[at + 1] : p[at]);
      };
      bool pair =
          left >= 4 && high(0) >= 0xD8 && high(0) <= 0xDB && high(2) >= 0xDC && high(2) <= 0xDF;
      return pair ? 4 : 2;
    }
    case Encoding::kCp936:
    case Encoding::kGb18030: {
      // A lead byte is one character with the trail byte after it, and in GB18030 with a
      // digit, a lead byte and a digit after it; without them it stands alone, so the byte
      // after a character cut in two is read for what it is.
      auto at = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
      auto lead = [&](std::size_t i) { return at(i) >= 0x81 && at(i) <= 0xFE; };
      auto digit = [&](std::size_t i) { return at(i) >= 0x30 && at(i) <= 0x39; };
      if (!lead(0) || left < 2) return 1;
      if (from == Encoding::kGb18030 && left >= 4 && digit(1) && lead(2) && digit(3)) return 4;
      return (at(1) >= 0x40 && at(1) <= 0xFE && at(1) != 0x7F) ? 2 : 1;
    }
    case Encoding::kUtf8: {
      std::size_t n = 1;
      while (n < left && n < 4 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
      return n;
    }
  }
  return 1;
}

// Encodings in which every byte below 0x80 is that ASCII character alone.
bool AsciiCompatible(Encoding e) {
  return e == Encoding::kCp936 || e == Encoding::kUtf8 || e == Encoding::kGb18030;
}

bool AllAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The calling thread's converters, opened once per pair of encodings and closed with the
// thread: opening one costs far more than most conversions (attribute names, short values).
class Converters {
 public:
  ~Converters() {
    for (iconv_t& cd : open_)
      if (cd != Closed()) iconv_close(cd);
  }
  // A converter in its initial state, or Closed() when none can be opened.
  iconv_t For(Encoding from, Encoding to) {
    iconv_t& cd = open_[Index(from) * kEncodings + Index(to)];
    if (cd == Closed()) cd = iconv_open(IconvName(to), IconvName(from));
    if (cd != Closed()) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }
  static iconv_t Closed() { return reinterpret_cast<iconv_t>(-1); }

 private:
  static constexpr std::size_t kEncodings = 5;
  static std::size_t Index(Encoding e) { return static_cast<std::size_t>(e); }
  iconv_t open_[kEncodings * kEncodings] = {
      Closed(), Closed(), Closed(), Closed(), Closed(), Closed(), Closed(), Closed(), Closed(),
      Closed(), Closed(), Closed(), Closed(), Closed(), Closed(), Closed(), Closed(), Closed(),
      Closed(), Closed(), Closed(), Closed(), Closed(), Closed(), Closed()};
};

thread_local Converters t_converters;

}  // namespace

bool ConvertEncoding(std::string_view in, Encoding from, Encoding to, std::string& out,
                     bool replace) {
  out.clear();
  if (in.empty()) return true;
  if (from == to || (AsciiCompatible(from) && AsciiCompatible(to) && AllAscii(in))) {
    out.assign(in);
    return true;
  }
  iconv_t cd = t_converters.For(from, to);
  if (cd == Converters::Closed()) return false;
  std::string result;
  result.reserve(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char chunk[1024];
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = chunk;
    std::size_t dstLeft = sizeof chunk;
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    result.append(chunk, sizeof chunk - dstLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (!replace) {
      ok = false;
      break;
    }
    // EILSEQ (cannot be represented or invalid) or EINVAL (truncated input).
    std::size_t skip = SkipLength(from, src, srcLeft);
    src += skip;
    srcLeft -= skip;
    std::string mark;
    if (to == Encoding::kUtf16Le)
      mark.assign("?\0", 2);
    else if (to == Encoding::kUtf16Be)
      mark.assign("\0?", 2);
    else
      mark = "?";
    result += mark;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (ok) {
    char* dst = chunk;
    std::size_t dstLeft = sizeof chunk;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    result.append(chunk, sizeof chunk - dstLeft);
  }
  if (!ok) return false;
  out = std::move(result);
  return true;
}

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
