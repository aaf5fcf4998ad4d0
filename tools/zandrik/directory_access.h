// Directory handles for the tool: owned, deleted with _wkDeleteGroupUserObj when they leave
// scope, on every path.
#pragma once

#include <memory>
#include <string>

#include "setup_check.h"

class CGroupUserObj;

namespace zandrik::cli {

struct DirectoryDeleter {
  void operator()(CGroupUserObj* handle) const noexcept;
};
using Directory = std::unique_ptr<CGroupUserObj, DirectoryDeleter>;

// The library's own directory handle for the configured data source (_ZandrikInitGruObj):
// null without a data-source name, under kind 3, or when the directory cannot be bound.
Directory OpenLibraryDirectory();

// The library's directory handle after checking the setup to `depth` (setup_check.h): throws a
// setup error (exit 3) with the first problem, and under kind 3, where the library keeps no
// function tree. `dsn`, when given, receives the data-source name (code page 936).
Directory RequireLibraryDirectory(std::string* dsn = nullptr,
                                  SetupDepth depth = SetupDepth::kComplete);

// A handle bound to `dsn` (code page 936) with the name, login and password of its connection
// information, whatever the data source's kind: for administration (creating the schema,
// diagnosis). Null when the directory makes no handle or the data source gives no connection
// information. The password goes from the connection information to the directory only, and
// the connection information wipes it when this returns.
Directory BindAdminDirectory(const char* dsn);

}  // namespace zandrik::cli
