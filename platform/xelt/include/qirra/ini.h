// INI files as Windows' profile functions read them, for the settings reader and for every
// other platform library that keeps its configuration in an INI file (the data-source
// registry). One parser, one set of rules:
//
// - section and key names are trimmed and compared without regard to ASCII case; `[ s ]` is
//   `s`; text after the last `]` is dropped; a line `[s` without `]` is no section header
//   (it is read as a key line: `[s=x` is the key `[s`);
// - values are trimmed of white space (tab to CR, and space); a value enclosed in one matching
//   pair of `"` or `'` loses them; `k=v ;c` gives `v ;c` (no inline comments);
// - a line without `=` is no key; a line starting with `;` is a comment and is dropped; an
//   empty value is empty text;
// - only the first section of a name is searched, the first key of a name wins; keys before
//   any section header belong to the section "";
// - CR LF, LF and CR line ends; a UTF-8 or UTF-16 byte-order mark makes the file be read in
//   that encoding and converted to code page 936 (what code page 936 cannot hold becomes
//   '?'); otherwise the bytes are taken as code page 936 as they stand.
//
// Text is walked by code page 936 characters, as Windows reads it after converting it to
// Unicode: the trail byte of a double-byte character may be `[`, `]` or an ASCII letter, and
// is never taken for a bracket nor case-folded (the bytes 5B 81 5D, `[乚`, are no header
// although they end in 0x5D). `=`, `;`, the quotes and white space are below 0x40 and never
// a trail byte.
//
// Files are read whole, so a file being replaced never gives half a value. Loaded documents
// are cached by path and re-read when the file's device, inode, size or mtime (nanoseconds)
// changes; a file whose mtime is not at least two seconds older than the moment it was read
// (a racily clean file) is not cached, so a rewrite that keeps size and mtime is seen too.
// While the file's change stamp vouches for it (qirra/file_watch.h: no name along its path
// touched since), a cached document is reused without even a stat.
//
// Nothing here throws, except std::bad_alloc. Everything is safe to call from many threads;
// a loaded Document is immutable and shared.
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

class QIRRA_XELT_API Document {
 public:
  // Parses code page 936 text (after any byte-order mark has been dealt with).
  static Document Parse(std::string_view text);

  // `section` and `key` are trimmed before they are compared. Pointers stay valid as long as
  // the Document does.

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
QIRRA_XELT_API Document ParseFileBytes(std::string_view bytes);

// The document at `path`, from the cache when the file is unchanged; null when the file is
// missing, is not a regular file or cannot be read.
QIRRA_XELT_API std::shared_ptr<const Document> Load(const std::string& path);

// Where a file named `file` is looked for: a bare name below $QIRRA_CONFIG_DIR when it is set
// and not empty, else as an absolute path in the current directory; a name with a '/' as
// given. An empty name gives "" (no file). The variable is read at every call.
QIRRA_XELT_API std::string ResolvePath(std::string_view file);
// The same into `out`, reusing its memory (for callers on a hot path).
QIRRA_XELT_API void ResolvePathInto(std::string_view file, std::string& out);
// True when ResolvePath(file) would give `path` now; builds no path while the variable is set.
QIRRA_XELT_API bool ResolvesTo(std::string_view file, std::string_view path);

// Equality of code page 936 names without regard to the case of ASCII letters; the bytes of
// double-byte characters must be equal.
QIRRA_XELT_API bool NamesEqual(std::string_view a, std::string_view b) noexcept;

}  // namespace qirra::ini
