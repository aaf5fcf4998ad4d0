// The PostgreSQL backend. Internal to qirra_db.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qirra/db.h"

namespace qirra::db::detail {

// The column that tables created for row-id access carry on PostgreSQL, which has no rowid of
// its own. Its name is no identifier that the data-access library accepts for a column, so no
// column of such a table can be named like it.
inline constexpr char kPostgresRowIdColumn[] = "ado$row_id";

inline constexpr char kNoPostgresBackend[] =
    "this build has no PostgreSQL backend (it was built with ZANDRIK_WITH_POSTGRESQL=OFF)";

// A connection to the server that `source.conninfo` names, as `credentials.login()` with
// `credentials.password()` (each only when not empty; otherwise libpq's own defaults apply);
// null when it cannot be made, with `*problem` (when not null) set to libpq's account of
// why, which never holds the password. The password goes to libpq as a parameter of its own,
// never inside a connection string. `source.readOnly` makes every transaction read-only.
//
// In a build without the PostgreSQL backend: always null, with kNoPostgresBackend as the
// problem.
std::unique_ptr<Connection> OpenPostgres(const DataSource& source, const Credentials& credentials,
                                         std::string* problem);

// Notes one call that waits for a server's answer (ServerRoundTrips).
void CountRoundTrip() noexcept;

// For the change signal's listening session, a connection that OpenPostgres made: reads what
// the server sent between commands and adds the notices among it to `*notices` (false when
// the session is lost); the number of the session, which changes when a command connects
// anew (a new session listens for nothing); and its socket (-1 when it has none), which only
// such a new session changes.
bool TakeNotices(Connection& session, std::uint64_t* notices);
int SessionGeneration(const Connection& session);
int SessionSocket(const Connection& session);

}  // namespace qirra::db::detail
