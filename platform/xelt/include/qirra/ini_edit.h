// Changing an INI file by the reader's own rules (qirra/ini.h): what the tools that write
// settings files use, so that after a change the reader finds exactly what was written.
//
// An edit takes the file's bytes as read and gives its new bytes. The file keeps its encoding:
// a UTF-8 or UTF-16 (LE/BE) byte-order mark and the text after it in that encoding, else code
// page 936 bytes; the new text (given in code page 936) is converted to it. New lines take the
// file's own line end (that of its first line; LF for a file without one). Sections are found
// as the reader finds them: by their header's name after conversion to code page 936, walked by
// character (a trail byte `]` ends nothing, the last `]` closes the name), compared without
// regard to ASCII case. Every line that the edit does not concern stays byte for byte: other
// sections, comments, blank lines, the line ends.
//
// Nothing here throws, except std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

#include "qirra/types.h"

namespace qirra::ini {

// `file` with the section `name` holding `lines` (code page 936 key lines, each ended by
// "\n") and nothing else. The first section of that name keeps its header line and its place
// and takes `lines` as its body; the blank and comment lines that end its old body stay (they
// usually introduce the next section); every later section of that name, which the reader
// never reads, is removed with its lines. A file without the section gets it at its end.
// False, with `problem` saying why in words, when the file's text is not valid in its own
// encoding (UTF-16 that does not decode) or `lines` is no code page 936 text.
QIRRA_XELT_API bool ReplaceSection(std::string_view file, std::string_view name,
                                   std::string_view lines, std::string& out, std::string& problem);

// `file` with the first `key` of the first section `section` set to `value` (code page 936;
// written as it stands, so the caller quotes it where the reader would trim it): the key
// line keeps what stands before its value (the key as written, `=` and the blanks after it);
// a section without the key gets the line `key = value` after its last key line; a file
// without the section gets `[section]` and that line at its end. False as for ReplaceSection.
QIRRA_XELT_API bool SetValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value, std::string& out, std::string& problem);

}  // namespace qirra::ini
