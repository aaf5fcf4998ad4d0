// The commit-mark rule of every cache of database reads, and the memo switch's part in it.
#include "qirra/db.h"
#include "qirra/memo.h"

namespace qirra::db {

MarkedRead::MarkedRead(Connection& connection, Memo memo)
    : connection_(connection), marked_(!MemoOff(memo) && connection.ReadCommitMark(&mark_)) {}

bool MarkedRead::NothingCommittedSinceMark() const {
  CommitMark after;
  return marked_ && connection_.ReadCommitMark(&after) && after == mark_;
}

}  // namespace qirra::db
