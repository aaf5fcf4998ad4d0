// The directory handle behind the opaque `CGroupUserObj*`, and the way every operation
// reaches its data source.
//
// A handle owns its binding (data-source name, registry entry, credentials) and the lists it
// has handed out; nothing else refers to it. `Borrow` gives an empty lease for an unbound
// handle, an unknown data source or a database that cannot be opened, so every operation
// only has to test the lease.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qirra/db.h"
#include "qirra/wk.h"

class CGroupUserObj {
 public:
  CGroupUserObj();
  ~CGroupUserObj();
  CGroupUserObj(const CGroupUserObj&) = delete;
  CGroupUserObj& operator=(const CGroupUserObj&) = delete;

  // Replaces the binding. False when `dsn` names no known data source (the handle is then
  // unbound).
  bool Bind(const char* dsn, const char* login, const char* password);

  // A connection for the duration of one operation.
  qirra::db::Lease Borrow(qirra::db::OpenMode mode = qirra::db::OpenMode::kExisting) const;

  // Lists handed to the caller, kept until the handle's next call.
  std::vector<GroupInfo> groups;
  std::vector<AFX_LONG> users;

 private:
  std::string dsn_;
  std::optional<qirra::db::DataSource> source_;
  qirra::db::Credentials credentials_;  // wipes the password when replaced or destroyed
};
