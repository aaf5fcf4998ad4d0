// Find-or-create of a node, atomic across connections, processes and machines.
//
// A caller finds a node by its key (_wkGetGroupInfo) or the top level of a type
// (_wkGetOneGroupSubGroups), and when what it looks for is missing, draws a code
// (_wkGenerateMaxCode) and adds the node with it (_wkAddGroupInfo): three calls, with other
// writers free to act between them. So the handle remembers what its last call found missing,
// and the code is drawn under the data source's write lock after a second look: when the key
// is no longer missing (or the top level has changed), nothing is drawn and the caller is told
// to look again (WK_CODE_STALE). Otherwise the write transaction that drew the code stays open,
// with its connection, until the add that uses the code inserts the node and commits; so a
// process killed in between leaves neither the node nor a used-up code behind.
//
// The lock: SQLite's write transaction (BEGIN IMMEDIATE), which serialises every writer of the
// file; PostgreSQL's transaction-scoped advisory lock, keyed by what was missing (the key, or
// the top level of the type), so that writers of other nodes go on in parallel while the code
// counter's row lock keeps codes apart.
//
// A lookup never takes the lock, so checks and repeated registrations (which find every node)
// pay nothing; only the drawing of a code does, for as long as it takes to insert the node.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "group_row.h"
#include "qirra/db.h"

namespace qirra::wk {

class NodeWrite {
 public:
  NodeWrite() = default;
  NodeWrite(const NodeWrite&) = delete;
  NodeWrite& operator=(const NodeWrite&) = delete;
  ~NodeWrite() { Settle(); }

  // What the handle's last call found missing: a group with `workflowId`, or a change to the
  // top-level groups of `groupType`, which were `codes`. Replaces what was remembered.
  void MissedKey(std::string_view workflowId);
  void MissedTopLevel(int groupType, const std::vector<GroupRow>& listed);
  void Forget();

  enum class Drawn { kCode, kFailed, kStale };
  // Takes the lock on a connection of `lease`'s, looks again for what was missing, and draws a
  // code below `parent` into `*code`, keeping the transaction open for the add. kStale (the
  // transaction rolled back) when what was missing exists now; kFailed when the lock, the look
  // or the code cannot be had.
  Drawn Draw(db::Lease lease, std::string_view parent, std::string* code);

  // True when a drawn code waits for its add and `code` is it.
  bool Holds(std::string_view code) const;
  // Inserts `row` in the transaction that drew its code and commits it; rolled back when the
  // insert or the commit fails. Only when Holds(row.code).
  bool Add(const GroupRow& row);

  // Ends a transaction left open by a code that no add used (the caller's next call, or the
  // handle's end): it commits, so the code counts as handed out, as the caller may still use it.
  void Settle();

 private:
  enum class Missed { kNothing, kKey, kTopLevel };
  Missed missed_ = Missed::kNothing;
  std::string key_;
  int groupType_ = 0;
  std::vector<std::string> codes_;

  db::Lease pending_;  // the connection whose write transaction drew `pendingCode_`
  std::string pendingCode_;
};

}  // namespace qirra::wk
