// Reading a function catalogue the way registration reads it, and finding what registration
// would skip, cut, merge or make strange. Pure reading: nothing is written and no data source
// is needed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zandrik::cli {

struct LintFinding {
  int line;             // of the element (or node) concerned, 0 when unknown
  std::string kind;     // "skip", "cut", "merge" or "strange"
  std::string message;  // UTF-8
};

// The findings for the catalogue at `path`, in reading order. Throws a setup error (exit 3)
// when the file cannot be read or parsed, or when the XML layer fails.
std::vector<LintFinding> LintCatalogue(const std::string& path);

// Why registration of the readable catalogue at `path` writes nothing at all ("no FunClass
// element below a root element", lint's words), or nullopt when it has a function class.
std::optional<std::string> NothingToRegister(const std::string& path);

}  // namespace zandrik::cli
