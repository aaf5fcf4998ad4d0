// The name of a database file as SQLite takes it. Internal to qirra_db;
// sqlite_file_name_posix.cc and sqlite_file_name_win.cc.
#pragma once

#include <string>

namespace qirra::db::detail {

// `path` (code page 936 bytes, as every path of the platform) in the form that
// sqlite3_open_v2 takes: the same bytes on POSIX, where a name is bytes; UTF-8 on Windows,
// where SQLite reads names as UTF-8. Empty when `path` is no code page 936 text there.
std::string SqliteFileName(const std::string& path);

}  // namespace qirra::db::detail
