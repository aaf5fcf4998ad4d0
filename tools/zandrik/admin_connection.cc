/*
 * Opens the connection that the tool's administration commands work on and turns failures of the
 * data layer into setup errors that name a remedy. RequireAdminConnection comes first; its result
 * supplies the connection for RequireStatement, and ThrowDataFailure ends an operation that failed
 * later.
 */
#include "admin_connection.h"

#include <optional>

#include "cli_error.h"
#include "login_privileges.h"
#include "qirra/data_failure.h"
#include "setup_check.h"

namespace zandrik::cli {

AdminConnection RequireAdminConnection(const std::string& dsn) {
  std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource(dsn);
  std::optional<qirra::db::Credentials> credentials;
  if (source) credentials = qirra::db::CredentialsFor(*source);
  AdminConnection connection;
  if (credentials) connection.lease = qirra::db::Acquire(*source, *credentials);
  // One test covers three failures: an unknown source, missing credentials and a refused lease,
  // since each step runs only if the one before gave a value.
  if (!connection.lease) {
    throw SetupError("data source " + ShownName(dsn) +
                     " cannot be opened: run 'zandrik doctor' for the cause");
  }
  // The source has a value here, because a lease is acquired only from one.
  connection.source = *source;
  return connection;
}

qirra::db::Statement& RequireStatement(qirra::db::Connection& connection, const char* sql,
                                       const std::string& what) {
  qirra::db::Statement* statement = connection.Prepare(sql);
  if (statement == nullptr) {
    throw SetupError("cannot " + what +
                     ": the data source's tables are not as init-db makes them; run 'zandrik "
                     "init-db' and try again");
  }
  statement->Reset();
  return *statement;
}

void ThrowDataFailure(const std::string& dsn, const std::string& what) {
  // A missing privilege gets its own message: the remedy is another login, not the doctor command.
  if (AfxLastDataFailure() == AfxDataFailure::kNoPrivilege) {
    throw SetupError("this login may not " + what + " in data source " + ShownName(dsn) +
                     ": nothing was changed; use the administrator's data source, e.g. " +
                     AdministratorDsnOption(dsn));
  }
  throw SetupError("cannot " + what + " in data source " + ShownName(dsn) +
                   ": nothing was changed; run 'zandrik doctor' for the cause");
}

}  // namespace zandrik::cli
