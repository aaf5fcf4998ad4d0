/*
 * Reports the version of the SQLite library in use at run time.
 */
#include <sqlite3.h>

#include "qirra/db.h"

namespace qirra::db {

std::string SqliteVersion() { return sqlite3_libversion(); }

}  // namespace qirra::db
