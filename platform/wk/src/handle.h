// The directory handle behind the opaque `CGroupUserObj*`, and the way every operation
// reaches its data source.
//
// A handle owns its binding (data-source name, registry entry, credentials) and the lists it
// has handed out; nothing else refers to it. `Borrow` gives an empty lease for an unbound
// handle, an unknown data source or a database that cannot be opened, so every operation
// only has to test the lease.
//
// A handle follows its data source's registry entry: when the registry changed since the
// handle last looked, the entry is read again at the next operation, so a handle whose entry
// now points elsewhere (or is gone) reaches what the entry names now. A database file replaced
// or removed at the path is left behind by the pool, which never lends a connection to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "node_write.h"
#include "qirra/db.h"
#include "qirra/file_watch.h"
#include "qirra/lent_pages.h"
#include "qirra/wk.h"
#include "user_group_memo.h"

class CGroupUserObj {
 public:
  CGroupUserObj();
  ~CGroupUserObj();
  CGroupUserObj(const CGroupUserObj&) = delete;
  CGroupUserObj& operator=(const CGroupUserObj&) = delete;

  // Replaces the binding. False when `dsn` names no known data source (the handle is then
  // unbound).
  bool Bind(const char* dsn, const char* login, const char* password);

  // A connection for the duration of one operation. A node write left open by the handle's
  // previous call is ended first, and what that call found missing is forgotten.
  qirra::db::Lease Borrow(qirra::db::OpenMode mode = qirra::db::OpenMode::kExisting);
  // A connection without either: for drawing a code after a lookup (node_write.h).
  qirra::db::Lease Connect() const;

  // Lists handed to the caller, kept until the handle's next list call: in memory of the
  // handle's own, or, for a user's groups that the memo keeps as lent pages, in `loan`.
  std::vector<GroupInfo> groups;
  std::vector<AFX_LONG> users;
  std::vector<int> counts;  // beside `users`, where a list gives a count for each
  qirra::LentPages::Loan loan;
  // The user-group list last handed out, as the thread's memo keeps it (the numbers that its
  // groups grant, qirra/wk_grants.h); null when it keeps none.
  qirra::wk::UserGroupMemo::Kept listed;
  // Find-or-create of a node across this handle's calls.
  qirra::wk::NodeWrite nodeWrite;

 private:
  // Takes the registry's entry for dsn_ again when the registry changed.
  void FollowRegistry() const;

  std::string dsn_;
  // The registry's entry for dsn_, while registryStamp_ vouches for it.
  mutable std::optional<qirra::db::DataSource> source_;
  mutable qirra::FileStamp registryStamp_;
  qirra::db::Credentials credentials_;  // wipes the password when replaced or destroyed
};
