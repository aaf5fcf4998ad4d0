// The code-page conversions. The first byte picks a source and a target encoding, the rest is
// the text. Whatever converts strictly converts back to the same bytes through UTF-8 and
// through UTF-16. A conversion that replaces never fails and gives text valid in its target
// (it converts strictly to another encoding); from UTF-16 each unit that is no character, and
// from code page 936 each character that does not convert, becomes one '?', and every
// character around it stays. A failed conversion leaves its output empty. An encoding to
// itself is a copy and is not checked for validity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "qirra/codepage.h"

namespace {

using qirra::ConvertEncoding;
using qirra::Encoding;

constexpr Encoding kEncodings[] = {Encoding::kCp936, Encoding::kUtf8, Encoding::kUtf16Le,
                                   Encoding::kUtf16Be, Encoding::kGb18030};

bool Convert(std::string_view in, Encoding from, Encoding to, std::string& out, bool replace) {
  out = "not cleared";
  bool done = ConvertEncoding(in, from, to, out, replace);
  FUZZ_CHECK(done || out.empty());
  return done;
}

// UTF-16 read code unit by code unit, each unit that is no character (a surrogate without its
// partner, a lone last byte) standing as '?', and written as UTF-8: what a conversion from
// UTF-16 to an encoding that holds all of Unicode gives when it replaces.
std::string ReplacedUtf16AsUtf8(std::string_view bytes, bool littleEndian) {
  auto unit = [&](std::size_t at) {
    auto first = static_cast<unsigned char>(bytes[at]);
    auto second = static_cast<unsigned char>(bytes[at + 1]);
    return littleEndian ? second << 8 | first : first << 8 | second;
  };
  std::string out;
  auto put = [&](unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  };
  std::size_t at = 0;
  while (at + 1 < bytes.size()) {
    unsigned code = static_cast<unsigned>(unit(at));
    at += 2;
    if (code >= 0xD800 && code <= 0xDBFF && at + 1 < bytes.size()) {
      unsigned low = static_cast<unsigned>(unit(at));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        put(0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
        continue;
      }
    }
    put(code >= 0xD800 && code <= 0xDFFF ? '?' : code);
  }
  if (at < bytes.size()) out += '?';
  return out;
}

// Code page 936 text split into its characters: a lead byte and a trail byte after it are one,
// every other byte is one of its own.
std::vector<std::string_view> Cp936Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  for (std::size_t at = 0; at < text.size();) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0x81 && lead <= 0xFE && at + 1 < text.size()) {
      auto trail = static_cast<unsigned char>(text[at + 1]);
      if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) length = 2;
    }
    characters.push_back(text.substr(at, length));
    at += length;
  }
  return characters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Encoding from = kEncodings[data[0] % 5];
  const Encoding to = kEncodings[(data[0] / 5) % 5];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string out;
  std::string back;
  if (from != to && Convert(text, from, to, out, false)) {
    FUZZ_CHECK(Convert(out, to, from, back, false));
    FUZZ_CHECK(back == text);
    for (Encoding via : {Encoding::kUtf8, Encoding::kUtf16Le}) {
      std::string middle;
      FUZZ_CHECK(Convert(text, from, via, middle, false));
      FUZZ_CHECK(Convert(middle, via, from, back, false));
      FUZZ_CHECK(back == text);
    }
  }

  FUZZ_CHECK(Convert(text, from, to, out, true));
  FUZZ_CHECK(text.empty() == out.empty());
  if (from != to) {  // one encoding to itself is a copy, checked by nobody
    Encoding check = to == Encoding::kUtf8 ? Encoding::kUtf16Le : Encoding::kUtf8;
    FUZZ_CHECK(Convert(out, to, check, back, false));
  }

  if (from == Encoding::kUtf16Le || from == Encoding::kUtf16Be) {
    FUZZ_CHECK(Convert(text, from, Encoding::kUtf8, out, true));
    FUZZ_CHECK(out == ReplacedUtf16AsUtf8(text, from == Encoding::kUtf16Le));
  }

  // From code page 936, replacing goes character by character: each one that does not
  // convert becomes one '?', and the characters around it convert as they would alone.
  if (from == Encoding::kCp936) {
    std::string expected;
    for (std::string_view character : Cp936Characters(text)) {
      std::string piece;
      expected += Convert(character, from, Encoding::kUtf8, piece, false) ? piece : "?";
    }
    FUZZ_CHECK(Convert(text, from, Encoding::kUtf8, out, true));
    FUZZ_CHECK(out == expected);
  }

  qirra::Encoding detected;
  int length = 0;
  if (qirra::DetectByteOrderMark(text, detected, length))
    FUZZ_CHECK(length >= 2 && length <= 3 && static_cast<std::size_t>(length) <= text.size());
  return 0;
}
