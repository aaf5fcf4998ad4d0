/*
 * Writes a test's text in a given settings form: line ends are replaced first, then the encoding
 * is converted, and the byte-order mark, already in target bytes, goes in front last.
 */
#include "settings_forms.h"

#include <stdexcept>

namespace zandrik::testing {

std::string Encoded(const SettingsForm& form, const std::string& utf8) {
  std::string lines;
  for (char c : utf8) lines += c == '\n' ? std::string(form.eol) : std::string(1, c);
  std::string out;
  if (!qirra::ConvertEncoding(lines, qirra::Encoding::kUtf8, form.encoding, out))
    throw std::runtime_error("test text does not convert");
  return form.bom + out;
}

}  // namespace zandrik::testing
