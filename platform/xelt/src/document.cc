// The INI parser: code page 936 text to sections and entries.
#include <cstddef>

#include "cp936_text.h"
#include "qirra/ini.h"

namespace qirra::ini {
namespace {

using detail::CharLength;
using detail::Trim;

// Position of the last ']' that is a character of its own (not a trail byte) in `line`, or
// npos.
std::size_t LastClosingBracket(std::string_view line) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); i += CharLength(line, i))
    if (line[i] == ']') found = i;
  return found;
}

// A value enclosed in one matching pair of quotes loses them; the text inside keeps its
// white space.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Calls `line` for each line of `text`; CR LF, LF and CR all end a line.
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    line(text.substr(start, end - start));
    start = end + 1;
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
      ++start;
  }
}

}  // namespace

Document Document::Parse(std::string_view text) {
  Document doc;
  // Entries go to the last section; keys before any header open the section "".
  ForEachLine(text, [&](std::string_view raw) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') return;
    if (line.front() == '[') {
      std::size_t close = LastClosingBracket(line);
      if (close != std::string_view::npos) {
        doc.sections_.push_back(Section{std::string(Trim(line.substr(1, close - 1))), {}});
        return;
      }
      // No ']': not a header, so the line is read as a key line like any other.
    }
    // '=' is below 0x40 and never a trail byte, so the first '=' byte is the first '='.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    if (doc.sections_.empty()) doc.sections_.push_back(Section{});
    doc.sections_.back().entries.emplace_back(std::string(Trim(line.substr(0, eq))),
                                              std::string(Unquote(Trim(line.substr(eq + 1)))));
  });
  return doc;
}

const Section* Document::FindSection(std::string_view section) const {
  section = Trim(section);
  for (const Section& s : sections_)
    if (NamesEqual(s.name, section)) return &s;
  return nullptr;
}

const std::string* Document::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return nullptr;
  key = Trim(key);
  for (const auto& [name, value] : s->entries)
    if (NamesEqual(name, key)) return &value;
  return nullptr;
}

}  // namespace qirra::ini
