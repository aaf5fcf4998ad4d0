// POSIX: code-page conversion through iconv.
#include <iconv.h>

#include <cerrno>

#include "codepage_rules.h"
#include "qirra/codepage.h"

namespace qirra {
namespace {

using detail::AllAscii;
using detail::AsciiCompatible;

// The LE and BE names fix the byte order, so iconv adds no byte-order mark; plain "UTF-16" could.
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
    // One slot for each ordered pair: from 1 and to 2 share slot 1 * 5 + 2 = 7. Encoding values
    // must stay within 0 to 4; a sixth encoding needs a larger kEncodings and more Closed()
    // entries.
    iconv_t& cd = open_[Index(from) * kEncodings + Index(to)];
    // iconv_open takes the target first. A failed open leaves the slot at Closed(), so the next
    // call tries again.
    if (cd == Closed()) cd = iconv_open(IconvName(to), IconvName(from));
    // Clears the state that an earlier conversion, perhaps broken off by an error, left in the
    // reused converter.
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

bool EncodingAvailable(Encoding e) noexcept {
  return t_converters.For(Encoding::kUtf8, e) != Converters::Closed();
}

bool ConvertEncoding(std::string_view in, Encoding from, Encoding to, std::string& out,
                     bool replace) {
  out.clear();
  if (in.empty()) return true;
  // Equal encodings are copied as they are, without a check that the input is valid.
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
    // iconv may have written output before it stopped with an error, so the chunk is kept before
    // the result is examined.
    result.append(chunk, sizeof chunk - dstLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    // Only the chunk was full; src and srcLeft already stand at the unread rest.
    if (errno == E2BIG) continue;
    if (!replace) {
      ok = false;
      break;
    }
    // EILSEQ (cannot be represented or invalid) or EINVAL (truncated input).
    std::size_t skip = detail::SkipLength(from, src, srcLeft);
    // The skip is at least 1, so the loop ends. For CP936 'A' 0x81 to UTF-8, iconv stops at the
    // cut lead byte with one byte left, and the result is "A?".
    src += skip;
    srcLeft -= skip;
    result += detail::ReplacementMark(to);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (ok) {
    char* dst = chunk;
    std::size_t dstLeft = sizeof chunk;
    // Null input makes iconv write out what it still holds back.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    result.append(chunk, sizeof chunk - dstLeft);
  }
  if (!ok) return false;
  out = std::move(result);
  return true;
}

}  // namespace qirra
