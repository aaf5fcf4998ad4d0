// INI files as Windows' profile functions read them, for the settings reader and for every
// other platform library that keeps its configuration in an INI file (the data-source
// registry). One parser, one set of rules:
//
// - section and key names are trimmed and compared without regard to ASCII case; `[ s ]` is
//   `s`; text after the last `]` is dropped; a line `[s` without `]` is no section header;
// - values are trimmed of white space (tab to CR, and space); a value enclosed in one matching
//   pair of `"` or `'` loses them; `k=v ;c` gives `v ;c` (no inline comments);
// - a line without `=` is no key; a line starting with `;` is a comment; an empty value is
//   empty text;
// - only the first section of a name is searched, the first key of a name wins; keys before
//   any section header belong to the section "";
// - CR LF, LF and CR line ends; a UTF-8 or UTF-16 byte-order mark makes the file be read in
//   that encoding and converted to code page 936; otherwise the bytes are taken as code page
//   936 as they stand.
//
// Files are read whole, so a file being rewritten never gives half a value. Loaded documents
// are cached by path and re-read when the file's size, mtime or inode changes, or when its
// mtime is too recent to be trusted (a racily clean file).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qirra/types.h"

namespace qirra::ini {

struct Section {
  std::string name;                                          // trimmed, as written
  std::vector<std::pair<std::string, std::string>> entries;  // key (trimmed), value
};

class QIRRA_API Document {
 public:
  // Parses code page 936 text (after any byte-order mark has been dealt with).
  static Document Parse(std::string_view text);

  // The value of the first `key` in the first section named `section`, or null.
  const std::string* Find(std::string_view section, std::string_view key) const;
  // The first section named `section`, or null.
  const Section* FindSection(std::string_view section) const;
  // Every section, in file order, duplicates included.
  const std::vector<Section>& Sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
};

// Decodes a file's raw bytes (byte-order mark, UTF-8 / UTF-16 to code page 936) and parses.
QIRRA_API Document ParseFileBytes(std::string_view bytes);

// The document at `path`, from the cache when the file is unchanged; null when the file
// cannot be read.
QIRRA_API std::shared_ptr<const Document> Load(const std::string& path);

// Where a file named `file` is looked for: a bare name below $QIRRA_CONFIG_DIR, else the
// current directory; a name with a directory part as given.
QIRRA_API std::string ResolvePath(std::string_view file);

// ASCII-case-insensitive equality of names.
QIRRA_API bool NamesEqual(std::string_view a, std::string_view b) noexcept;

}  // namespace qirra::ini
