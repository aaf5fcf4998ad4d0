// A connection of the tool's own to a data source, for the administration that the directory's
// operations do not offer one call at a time: many memberships in one transaction (import,
// prune) and the record of changes. The SQL is the tool's own text; values are bound.
#pragma once

#include <string>

#include "qirra/db.h"

namespace zandrik::cli {

struct AdminConnection {
  qirra::db::DataSource source;
  qirra::db::Lease lease;
  qirra::db::Connection& operator*() const { return *lease.get(); }
  qirra::db::Connection* operator->() const { return lease.get(); }
};

// A connection to `dsn` (code page 936), with the registry's credentials. Throws a setup error
// (exit 3) when the data source is unknown or does not answer.
AdminConnection RequireAdminConnection(const std::string& dsn);

// A statement of `connection` for `sql`; throws a setup error naming `what` (for the message:
// "read the record of changes") when it cannot be prepared.
qirra::db::Statement& RequireStatement(qirra::db::Connection& connection, const char* sql,
                                       const std::string& what);

// Throws a setup error saying that `what` failed on `dsn`, with the fix: run 'zandrik doctor'.
[[noreturn]] void ThrowDataFailure(const std::string& dsn, const std::string& what);

// Runs `write` in one write transaction of `connection`: committed when it returns true,
// rolled back when it returns false (a dry run, a refusal) or throws (the exception is passed
// on), so nothing is ever left half done.
template <class Write>
void InWriteTransaction(AdminConnection& connection, const std::string& dsn,
                        const std::string& what, Write write) {
  if (connection->Begin(true) != qirra::db::Status::kOk) ThrowDataFailure(dsn, what);
  bool commit = false;
  try {
    commit = write();
  } catch (...) {
    connection->Rollback();
    throw;
  }
  if (!commit) {
    connection->Rollback();
    return;
  }
  if (connection->Commit() != qirra::db::Status::kOk) {
    connection->Rollback();
    ThrowDataFailure(dsn, what);
  }
}

}  // namespace zandrik::cli
