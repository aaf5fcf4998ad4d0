// The commit-mark rule of every cache of database reads, and the memo switch's part in it.
#include <algorithm>
#include <cstring>

#include "qirra/db.h"
#include "qirra/memo.h"

namespace qirra::db {

void Connection::WriteMark(CommitMark* mark, const void* bytes, std::size_t size) noexcept {
  size = std::min(size, CommitMark::kBytes);
  std::memcpy(mark->bytes_, bytes, size);
  std::memset(mark->bytes_ + size, 0, CommitMark::kBytes - size);
}

MarkedRead::MarkedRead(Connection& connection)
    : connection_(connection), marked_(!MemosOff() && connection.ReadCommitMark(&mark_)) {}

bool MarkedRead::Unchanged() const {
  CommitMark after;
  return marked_ && connection_.ReadCommitMark(&after) && after == mark_;
}

}  // namespace qirra::db
