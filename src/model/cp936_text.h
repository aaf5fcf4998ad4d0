// What a character of code page 936 text is, and the two case rules built on it.
//
// A byte from 0x81 to 0xFE is a lead byte: it and the byte after it form one double-byte
// character, whatever that second (trail) byte is. Every other byte is a character of its
// own. A lead byte at the very end of a text (a character cut in two) stands alone.
//
// Case: only the ASCII letters a to z and A to Z that are characters of their own have a
// case. A trail byte is never a letter, so bytes 81 61 stay 81 61 and differ from 81 41.
#pragma once

#include <cstddef>
#include <string_view>

#include "qirra/cstring.h"

namespace zandrik {

constexpr bool IsLeadByte(unsigned char byte) noexcept { return byte >= 0x81 && byte <= 0xFE; }

// Upper-cases the single-byte ASCII letters of `bytes` in place.
void UpperCaseBytes(char* bytes, std::size_t length) noexcept;

// Upper-cases `text` in place. An empty text is left alone, so no memory is taken for it.
void UpperCaseInPlace(CString& text);

// True when `a` and `b` are the same text but for the case of single-byte ASCII letters:
// each double-byte character must match exactly.
bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept;

}  // namespace zandrik
