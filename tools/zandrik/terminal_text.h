// Text between the terminal and the library. The terminal speaks UTF-8; the library, its
// settings files and its tables speak code page 936 (GBK). Arguments and input lines are
// converted on the way in and refused when they cannot be; output is converted on the way out.
#pragma once

#include <string>
#include <string_view>

namespace zandrik::cli {

// `utf8` in code page 936, or false (with `cp936` empty) when it is not UTF-8 or holds a
// character that code page 936 cannot hold.
bool TryFromTerminal(std::string_view utf8, std::string& cp936);

// `utf8` in code page 936. Throws a usage error (exit 2) naming `what` (e.g. "PLUGIN") when it
// cannot be converted.
std::string FromTerminal(std::string_view utf8, std::string_view what);

// `cp936` in UTF-8 for the terminal. Never fails: bytes that are no code page 936 character
// (a double-byte character cut in two by a fixed-size field) become '?'.
std::string ToTerminal(std::string_view cp936);

// A terminal argument as it can be shown in a one-line message: what is not UTF-8, and
// control characters, become '?'.
std::string Printable(std::string_view utf8);

// A message of another library's (libpq's, say) as part of a one-line message: line ends and
// tabs become blanks, trailing blanks go.
std::string OneLine(std::string text);

// Prints "zandrik: " and `message` as a line on stderr.
void PrintMessage(std::string_view message);

}  // namespace zandrik::cli
