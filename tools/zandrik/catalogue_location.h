// Where registration reads the function catalogue of an application directory: the library's
// own rule (the application directory, then XMLS and FUN_LIST.XML), applied to a directory
// that the tool names.
#pragma once

#include <string>

namespace zandrik::cli {

// The catalogue below `appDir` (absolute when `appDir` is), e.g. DIR/XMLS/FUN_LIST.XML, with
// the system's separator (DIR\XMLS\FUN_LIST.XML on Windows). Help texts name the catalogue of
// a placeholder directory through it too, so that they spell the path as the tool builds it.
std::string CatalogueFile(const std::string& appDir);

// The catalogue's name relative to an application directory (XMLS/FUN_LIST.XML, on Windows
// XMLS\FUN_LIST.XML).
std::string CatalogueName();

// Throws a setup error (exit 3) unless `path` is a file that the XML layer loads: when it is
// missing (the message ends with `missingFix`), a folder, or no well-formed XML (with the
// parser's line, column and words).
void RequireLoadableCatalogue(const std::string& path, const std::string& missingFix);

// The application directory that --app-dir names (UTF-8, as typed; "" is the current
// directory), absolute, without a trailing separator. Throws a usage error when the system's
// names cannot hold it.
std::string AppDirFromTerminal(const std::string& typed);
// The catalogue of that directory, once RequireLoadableCatalogue has found it loadable.
std::string RequireAppDirCatalogue(const std::string& appDir);

}  // namespace zandrik::cli
