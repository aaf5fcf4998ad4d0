// SQLite result codes as Status (and as a fault of a file): the one place where they are
// translated. Internal.
#pragma once

#include "qirra/data_failure.h"
#include "qirra/db.h"

namespace qirra::db::detail {

// `rc` is an extended result code; `message` is sqlite3_errmsg() of the same failure (it
// tells a missing table apart from other SQLITE_ERROR failures) and may be null.
Status StatusFromSqlite(int rc, const char* message) noexcept;

// The cause of a failed `rc` for people (qirra/data_failure.h); kNone for a success.
AfxDataFailure CauseFromSqlite(int rc, const char* message) noexcept;

// What a failure while a database file is looked at says about the file (DiagnoseSqlite): `rc`
// an extended result code other than SQLITE_OK.
SqliteFault FaultFromSqlite(int rc) noexcept;

}  // namespace qirra::db::detail
