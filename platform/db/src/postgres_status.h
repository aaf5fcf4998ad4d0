// PostgreSQL failures as Status: the one place where SQLSTATE codes are translated. Internal
// to qirra_db.
#pragma once

#include "qirra/data_failure.h"
#include "qirra/db.h"

namespace qirra::db::detail {

// `sqlstate` is the five-character SQLSTATE of a failed command (null or empty when libpq
// gave none, as when the connection was lost before an answer came); `connectionLost` tells
// that libpq reports the connection as bad, which makes any failure kBroken.
Status StatusFromSqlstate(const char* sqlstate, bool connectionLost) noexcept;

// The cause of the same failure for people (qirra/data_failure.h).
AfxDataFailure CauseFromSqlstate(const char* sqlstate, bool connectionLost) noexcept;

}  // namespace qirra::db::detail
