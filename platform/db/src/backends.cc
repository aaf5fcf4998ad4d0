/*
 * Picks the backend by the source's driver and hands back its connection, or null with a reason;
 * the connection check opens one the same way, keeps only the outcome and drops it on return.
 */
#include "backends.h"

#include "postgres_backend.h"
#include "sqlite_backend.h"

namespace qirra::db {
namespace detail {

std::unique_ptr<Connection> OpenConnection(const DataSource& source, const Credentials& credentials,
                                           OpenMode mode, std::string* problem) {
  switch (source.driver) {
    case Driver::kSqlite: {
      std::unique_ptr<Connection> connection = OpenSqlite(source.path, mode, source.readOnly);
      if (!connection && problem != nullptr)
        *problem = "the SQLite database " + source.path + " cannot be opened";
      return connection;
    }
    case Driver::kPostgresql:
      // A PostgreSQL database is made by its server's administrator, never here: kCreate
      // opens it like kExisting.
      return OpenPostgres(source, credentials, problem);
  }
  // Reached for a driver that neither case handles; `*problem` stays as it was, so callers need a
  // text of their own.
  return nullptr;
}

}  // namespace detail

std::string ConnectionProblem(const DataSource& source, const Credentials& credentials,
                              Endpoint* reached) {
  std::string problem;
  if (std::unique_ptr<Connection> connection =
          detail::OpenConnection(source, credentials, OpenMode::kExisting, &problem)) {
    if (reached != nullptr) {
      // `*reached` keeps its old value when the connection reports no endpoint.
      if (std::optional<Endpoint> endpoint = connection->ServerEndpoint()) *reached = *endpoint;
    }
    return {};
  }
  // An empty result means success, so a failure without a reason still needs words.
  return problem.empty() ? "the database cannot be opened" : problem;
}

}  // namespace qirra::db
