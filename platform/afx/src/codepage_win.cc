// Windows: code-page conversion through MultiByteToWideChar and WideCharToMultiByte, over
// UTF-16. Code page 936 and UTF-8 are always there; GB18030 is code page 54936, which not
// every system has: where it is missing, every conversion from or to it fails.
#include <windows.h>

#include <cstring>

#include "codepage_rules.h"
#include "qirra/codepage.h"
#include "qirra/wide_text.h"

namespace qirra {
namespace {

constexpr UINT kGbk = 936;
constexpr UINT kGb18030 = 54936;

UINT CodePageOf(Encoding e) {
  switch (e) {
    case Encoding::kCp936:
      return kGbk;
    case Encoding::kUtf8:
      return CP_UTF8;
    case Encoding::kGb18030:
      return kGb18030;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      return 0;
  }
  return 0;
}

wchar_t Unit(const char* p, bool bigEndian) {
  auto a = static_cast<unsigned char>(p[0]);
  auto b = static_cast<unsigned char>(p[1]);
  return static_cast<wchar_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
}

// `in` as UTF-16, or false when it is not valid in `from`.
bool Decode(std::string_view in, Encoding from, std::wstring& out) {
  out.clear();
  if (in.empty()) return true;
  if (from == Encoding::kUtf16Le || from == Encoding::kUtf16Be) {
    if (in.size() % 2 != 0) return false;
    bool big = from == Encoding::kUtf16Be;
    out.reserve(in.size() / 2);
    for (std::size_t i = 0; i < in.size(); i += 2) out += Unit(in.data() + i, big);
    // Unpaired surrogates are no text.
    for (std::size_t i = 0; i < out.size(); ++i) {
      wchar_t c = out[i];
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 1 >= out.size() || out[i + 1] < 0xDC00 || out[i + 1] > 0xDFFF) return false;
        ++i;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        return false;
      }
    }
    return true;
  }
  UINT cp = CodePageOf(from);
  int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()),
                              nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  return MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()),
                             out.data(), n) == n;
}

// UTF-16 `in` in `to`, or false when a character has no form there.
bool Encode(std::wstring_view in, Encoding to, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  if (to == Encoding::kUtf16Le || to == Encoding::kUtf16Be) {
    bool big = to == Encoding::kUtf16Be;
    out.reserve(in.size() * 2);
    for (wchar_t c : in) {
      auto hi = static_cast<char>((c >> 8) & 0xFF);
      auto lo = static_cast<char>(c & 0xFF);
      out += big ? hi : lo;
      out += big ? lo : hi;
    }
    return true;
  }
  UINT cp = CodePageOf(to);
  // UTF-8 and GB18030 hold every character and take no substitution flags; code page 936
  // would put '?' or a look-alike ("best fit") for what it lacks, which counts as failure.
  bool lossy = to == Encoding::kCp936;
  DWORD flags = lossy ? WC_NO_BEST_FIT_CHARS : (cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0);
  BOOL usedDefault = FALSE;
  BOOL* used = lossy ? &usedDefault : nullptr;
  int n = WideCharToMultiByte(cp, flags, in.data(), static_cast<int>(in.size()), nullptr, 0,
                              nullptr, used);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<std::size_t>(n));
  if (WideCharToMultiByte(cp, flags, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr,
                          used) != n ||
      usedDefault) {
    out.clear();
    return false;
  }
  return true;
}

bool Convert(std::string_view in, Encoding from, Encoding to, std::string& out) {
  std::wstring wide;
  return Decode(in, from, wide) && Encode(wide, to, out);
}

}  // namespace

bool ConvertEncoding(std::string_view in, Encoding from, Encoding to, std::string& out,
                     bool replace) {
  out.clear();
  if (in.empty()) return true;
  if (from == to ||
      (detail::AsciiCompatible(from) && detail::AsciiCompatible(to) && detail::AllAscii(in))) {
    out.assign(in);
    return true;
  }
  if (!EncodingAvailable(from) || !EncodingAvailable(to)) return false;
  if (Convert(in, from, to, out)) return true;
  out.clear();
  if (!replace) return false;
  // One character at a time, so that each one that does not convert becomes one '?'.
  std::string result;
  std::string piece;
  std::size_t at = 0;
  while (at < in.size()) {
    std::size_t left = in.size() - at;
    std::size_t length = detail::SkipLength(from, in.data() + at, left);
    if (Convert(in.substr(at, length), from, to, piece))
      result += piece;
    else
      result += detail::ReplacementMark(to);
    at += length;
  }
  out = std::move(result);
  return true;
}

bool EncodingAvailable(Encoding e) noexcept {
  return e != Encoding::kGb18030 || IsValidCodePage(kGb18030);
}

bool ToWide(std::string_view cp936, std::wstring& out) {
  if (Decode(cp936, Encoding::kCp936, out)) return true;
  out.clear();
  return false;
}

bool FromWide(std::wstring_view wide, std::string& cp936) {
  return Encode(wide, Encoding::kCp936, cp936);
}

bool ToWidePath(std::string_view cp936Path, std::wstring& out) {
  if (!ToWide(cp936Path, out)) return false;
  // Below this length every Win32 file call takes the path as it stands (folders are made only
  // up to MAX_PATH - 12, room for an 8.3 name).
  constexpr std::size_t kPlainLength = MAX_PATH - 12;
  if (out.size() < kPlainLength || out.rfind(L"\\\\?\\", 0) == 0) return true;
  // The \\?\ form is taken literally by the system: it must be absolute, with '\' only, and
  // no "." or ".." in it, which GetFullPathNameW resolves (without a length limit).
  DWORD n = GetFullPathNameW(out.c_str(), 0, nullptr, nullptr);
  if (n == 0) return true;  // left as it is: the call that takes it says what is wrong
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(out.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return true;
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0)
    out = L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  else
    out = L"\\\\?\\" + full;
  return true;
}

}  // namespace qirra
