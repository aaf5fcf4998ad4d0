// The SQLite backend. Internal to qirra_db.
#pragma once

#include <memory>
#include <string>

#include "qirra/db.h"

namespace qirra::db::detail {

// How long every connection to an SQLite database waits for a lock that another one holds.
inline constexpr int kSqliteBusyTimeoutMs = 5000;

// A connection to the database file at `path`, in WAL mode with a 5 s busy timeout; null
// when it cannot be opened. kExisting never creates the file. `readOnly` opens it for
// reading only (a write then fails with kReadOnly).
std::unique_ptr<Connection> OpenSqlite(const std::string& path, OpenMode mode, bool readOnly);

}  // namespace qirra::db::detail
