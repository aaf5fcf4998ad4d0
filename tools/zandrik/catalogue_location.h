// Where registration reads the function catalogue of an application directory: the library's
// own rule (the application directory, then XMLS and FUN_LIST.XML), applied to a directory
// that the tool names.
#pragma once

#include <string>

namespace zandrik::cli {

// The catalogue below `appDir` (absolute when `appDir` is), e.g. DIR/XMLS/FUN_LIST.XML.
std::string CatalogueFile(const std::string& appDir);

// Throws a setup error (exit 3) unless `path` is a file that the XML layer loads: when it is
// missing (the message ends with `missingFix`), a folder, or no well-formed XML (with the
// parser's line, column and words).
void RequireLoadableCatalogue(const std::string& path, const std::string& missingFix);

}  // namespace zandrik::cli
