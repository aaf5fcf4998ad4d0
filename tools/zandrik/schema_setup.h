// The schema of a data source: the permission table FUN_PERMISSIONS (six text columns, one
// row per function, unique on PLUGINNAME and MENUID) and the directory's tables. The library
// never creates them; `zandrik setup` and `zandrik init-db` do.
#pragma once

#include <string>

namespace zandrik::cli {

// Creates, in the data source `dsn` (code page 936, known to the registry), whatever of the
// schema is missing; an SQLite database file is created too. Existing tables and rows are
// left as they are, so this can be run any number of times. Throws a setup error (exit 3)
// naming the part that could not be created.
void CreateSchema(const std::string& dsn);

}  // namespace zandrik::cli
