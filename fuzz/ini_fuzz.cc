// The INI reader: any bytes parse, through the byte-order-mark decoding too, and what a parse
// gives is what it gives again when written out plainly and read back (names trimmed, values
// unquoted, no line lost or split). Each lookup finds the first section and the first key of
// its name, whatever the case of ASCII letters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "qirra/ini.h"

namespace {

using qirra::ini::Document;
using qirra::ini::Section;

// The document as plain lines: a blank beside each bracket and around '=' keeps a name's last
// byte from pairing with the bracket as a double-byte character; quotes keep the value whole.
std::string WriteOut(const Document& document) {
  std::string text;
  for (const Section& section : document.Sections()) {
    text += "[ " + section.name + " ]\n";
    for (const auto& [key, value] : section.entries) text += key + " = \"" + value + "\"\n";
  }
  return text;
}

bool SameSections(const Document& a, const Document& b) {
  if (a.Sections().size() != b.Sections().size()) return false;
  for (std::size_t i = 0; i < a.Sections().size(); ++i) {
    const Section& x = a.Sections()[i];
    const Section& y = b.Sections()[i];
    if (x.name != y.name || x.entries != y.entries) return false;
  }
  return true;
}

void CheckLookups(const Document& document) {
  for (const Section& section : document.Sections()) {
    const Section* first = document.FindSection(section.name);
    FUZZ_CHECK(first != nullptr && qirra::ini::NamesEqual(first->name, section.name));
    for (const Section& earlier : document.Sections()) {
      if (&earlier == first) break;
      FUZZ_CHECK(!qirra::ini::NamesEqual(earlier.name, section.name));
    }
    // Only the first section of a name is searched, and in it the first key of a name wins.
    for (const auto& entry : section.entries) {
      const std::string* expected = nullptr;
      for (const auto& [key, value] : first->entries) {
        if (qirra::ini::NamesEqual(key, entry.first)) {
          expected = &value;
          break;
        }
      }
      FUZZ_CHECK(document.Find(section.name, entry.first) == expected);
      if (&section == first) FUZZ_CHECK(expected != nullptr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Document document = Document::Parse(bytes);
  CheckLookups(document);
  Document again = Document::Parse(WriteOut(document));
  FUZZ_CHECK(SameSections(document, again));

  Document decoded = qirra::ini::ParseFileBytes(bytes);
  CheckLookups(decoded);
  return 0;
}
