/*
 * Converts text between UTF-8 and code page 936 and prepares it for one-line messages. Input is
 * converted strictly: a failure is reported or thrown with the offending text made printable.
 * Output is converted with replacement, so that something can be shown even for damaged bytes.
 */
#include "terminal_text.h"

#include <cstdio>

#include "cli_error.h"
#include "qirra/codepage.h"

namespace zandrik::cli {

bool TryFromTerminal(std::string_view utf8, std::string& cp936) {
  // A NUL byte would end the text early wherever the library reads it as C text.
  if (utf8.find('\0') != std::string_view::npos) {
    cp936.clear();
    return false;
  }
  return qirra::Utf8ToCp936(utf8, cp936);
}

namespace {

// Converts without replacement and drops the result; only the success of the conversion matters.
bool IsUtf8(std::string_view text) {
  std::string utf16;
  return qirra::ConvertEncoding(text, qirra::Encoding::kUtf8, qirra::Encoding::kUtf16Le, utf16);
}

}  // namespace

// The round trip through UTF-16 replaces malformed bytes, so the text that comes back is valid
// UTF-8. The cast to unsigned char below matters: where char is signed, bytes from 0x80 up would
// compare as less than 0x20 and turn Chinese text into question marks.
std::string Printable(std::string_view text) {
  std::string utf16;
  std::string utf8;
  qirra::ConvertEncoding(text, qirra::Encoding::kUtf8, qirra::Encoding::kUtf16Le, utf16, true);
  qirra::ConvertEncoding(utf16, qirra::Encoding::kUtf16Le, qirra::Encoding::kUtf8, utf8, true);
  // A message is one line: control characters would break it or the terminal.
  for (char& c : utf8)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return utf8;
}

std::string FromTerminal(std::string_view utf8, std::string_view what) {
  std::string cp936;
  if (TryFromTerminal(utf8, cp936)) return cp936;
  std::string shown = std::string(what) + " '" + Printable(utf8) + "'";
  // The conversion reports only that it failed, so the cause is worked out here. A NUL is valid
  // UTF-8 and needs its own test, or it would be blamed on GBK.
  if (!IsUtf8(utf8) || utf8.find('\0') != std::string_view::npos) {
    throw UsageError(shown + " is not UTF-8 text: set the terminal to UTF-8 and type it again");
  }
  throw UsageError(shown +
                   " holds a character that code page 936 (GBK), the encoding of the settings "
                   "and the tables, cannot hold: use only characters that GBK has");
}

std::string ToTerminal(std::string_view cp936) {
  std::string utf8;
  qirra::Cp936ToUtf8(cp936, utf8, /*replace=*/true);
  return utf8;
}

// "failed\r\n" becomes "failed", while a line end inside the text leaves a blank.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void PrintMessage(std::string_view message) {
  std::string line = "zandrik: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zandrik::cli
