/*
 * Replaces a section by copying the file line by line, leaving out the lines under a matching
 * header, and appending the new text at the end. Each kept line is copied with its own ending.
 * SettingsNaming builds the text of the settings section and hands it to WithSection.
 */
#include "ini_section.h"

#include "config_location.h"
#include "qirra/ini.h"
#include "qirra/os.h"

namespace zandrik::cli {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The name of a section header line, or nullopt when the line is none.
bool HeaderName(std::string_view line, std::string_view& name) {
  std::string_view text = Trimmed(line);
  if (text.size() < 2 || text.front() != '[') return false;
  std::size_t close = text.find(']');
  if (close == std::string_view::npos) return false;
  // For "[ a ] ; x" this gives "a": text after the first closing bracket is ignored.
  name = Trimmed(text.substr(1, close - 1));
  return true;
}

}  // namespace

std::string WithSection(std::string_view bytes, std::string_view name, const std::string& section) {
  std::string kept;
  bool skipping = false;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
    bytes.remove_prefix(line.size());
    std::string_view header;
    // Changes at headers alone, so lines before the first header stay and repeated sections of
    // this name all go, with the comments inside them.
    if (HeaderName(line, header)) skipping = qirra::ini::NamesEqual(header, name);
    if (!skipping) kept += line;
  }
  // Without this the new header would join an unterminated last line.
  if (!kept.empty() && kept.back() != '\n') kept += '\n';
  return kept + section;
}

std::string SettingsNaming(std::string_view settingsBytes, const std::string& dsn) {
  return WithSection(
      settingsBytes, kSettingsSection,
      std::string("[") + kSettingsSection + "]\n" + kSettingsKey + " = " + dsn + "\n");
}

std::string ReadIniFile(const std::string& path) {
  std::string bytes;
  if (!qirra::os::ReadFile(path, bytes, {}).ok()) return {};
  return bytes;
}

}  // namespace zandrik::cli
