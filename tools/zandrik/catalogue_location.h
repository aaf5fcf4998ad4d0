// Where the function catalogue of an application directory is: XMLS/FUN_LIST.XML below it,
// as the library's registration reads it on POSIX.
#pragma once

#include <string>

namespace zandrik::cli {

inline constexpr char kCatalogueRelativePath[] = "XMLS/FUN_LIST.XML";

// `appDir`/XMLS/FUN_LIST.XML, `appDir` made absolute.
std::string CatalogueFile(const std::string& appDir);

}  // namespace zandrik::cli
