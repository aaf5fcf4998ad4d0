#include <libpq-fe.h>
#include <sqlite3.h>

#include "qirra/db.h"

namespace qirra::db {

std::string SqliteVersion() { return sqlite3_libversion(); }

std::string LibpqVersion() {
  // Since version 10, libpq reports major * 10000 + minor.
  int version = PQlibVersion();
  return std::to_string(version / 10000) + "." + std::to_string(version % 10000);
}

}  // namespace qirra::db
