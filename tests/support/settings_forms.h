// The forms in which a settings file is saved (code page 936, or UTF-8 or UTF-16 after a
// byte-order mark; LF or CR LF), and a text written in each: for the tests that show a file
// read and rewritten keeps its form.
#pragma once

#include <string>

#include "qirra/codepage.h"

namespace zandrik::testing {

struct SettingsForm {
  const char* name;
  qirra::Encoding encoding;
  const char* bom;
  const char* eol;
};

inline constexpr SettingsForm kSettingsForms[] = {
    {"code page 936, LF", qirra::Encoding::kCp936, "", "\n"},
    {"code page 936, CRLF", qirra::Encoding::kCp936, "", "\r\n"},
    {"UTF-8 with a byte-order mark, CRLF", qirra::Encoding::kUtf8, "\xEF\xBB\xBF", "\r\n"},
    {"UTF-16 LE with a byte-order mark, CRLF", qirra::Encoding::kUtf16Le, "\xFF\xFE", "\r\n"},
    {"UTF-16 BE with a byte-order mark, LF", qirra::Encoding::kUtf16Be, "\xFE\xFF", "\n"},
};

// `utf8` (lines ended by "\n") as a file of the form; throws std::runtime_error when the text
// has no form in its encoding.
std::string Encoded(const SettingsForm& form, const std::string& utf8);

}  // namespace zandrik::testing
