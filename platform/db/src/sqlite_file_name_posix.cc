/*
 * Gives SQLite the path byte for byte, refusing none.
 */
#include "sqlite_file_name.h"

namespace qirra::db::detail {

std::string SqliteFileName(const std::string& path) { return path; }

}  // namespace qirra::db::detail
