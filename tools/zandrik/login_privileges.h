// What a PostgreSQL data source's login may do with the tables, as the server says
// (has_table_privilege and the like), for doctor; and the one message for a membership change
// that the server refused for privilege.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qirra/db.h"
#include "setup_check.h"

namespace zandrik::cli {

struct LoginPrivileges {
  std::vector<std::string> reads;   // the tables that it may read
  std::vector<std::string> writes;  // those that it may insert into or update
  bool changesMemberships = false;  // insert, update, delete or truncate wk_memberships
  bool changesSchema = false;       // create in the schema, or own one of the tables
};

// Null when the data source is no PostgreSQL one or cannot be asked.
std::optional<LoginPrivileges> ReadLoginPrivileges(const qirra::db::DataSource& source);

// Warnings for the data source that the hosts use (`dsn`), when its login may change
// memberships or the schema.
std::vector<Problem> HostLoginWarnings(const LoginPrivileges& privileges,
                                       const qirra::db::DataSource& source, const std::string& dsn);

// "--dsn NAME" of the administrator's data source beside the hosts' data source `dsn`: NAME-admin
// when datasources.ini has it, else the word admin.
std::string AdministratorDsnOption(const std::string& dsn);

// After a membership change of data source `dsn` failed: when the server refused it for
// privilege, throws the setup error that says to use the administrator's data source.
void ThrowIfMembershipRefused(const std::string& dsn);

}  // namespace zandrik::cli
