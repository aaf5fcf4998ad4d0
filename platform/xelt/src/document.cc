// The INI parser: code page 936 text to sections and entries.
#include <cstddef>

#include "cp936_text.h"
#include "qirra/ini.h"

namespace qirra::ini {
namespace {

using detail::HeaderName;
using detail::IsComment;
using detail::KeyName;
using detail::Trim;

// A value enclosed in one matching pair of quotes loses them; the text inside keeps its
// white space.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

Document Document::Parse(std::string_view text) {
  Document doc;
  // Entries go to the last section; keys before any header open the section "".
  detail::ForEachLine(text, [&](std::string_view raw, std::string_view) {
    std::string_view line = Trim(raw);
    if (line.empty() || IsComment(line)) return;
    std::string_view name;
    if (HeaderName(line, name)) {
      doc.sections_.push_back(Section{std::string(name), {}});
      return;
    }
    // A '[' line without ']' is no header: it is read as a key line like any other.
    std::string_view key;
    if (!KeyName(line, key)) return;
    if (doc.sections_.empty()) doc.sections_.push_back(Section{});
    doc.sections_.back().entries.emplace_back(
        std::string(key), std::string(Unquote(Trim(line.substr(line.find('=') + 1)))));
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
