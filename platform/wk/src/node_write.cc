#include "node_write.h"

#include <cstdint>
#include <optional>

#include "code_sequence.h"
#include "group_store.h"
#include "query.h"

namespace qirra::wk {
namespace {

// PostgreSQL: the transaction-scoped advisory lock of what was missing. SQLite needs none:
// the write transaction already excludes every other writer of the file.
constexpr std::string_view kAdvisoryLock = "SELECT pg_advisory_xact_lock(?)";

// A 64-bit FNV-1a hash: the advisory lock's key for a text. Two texts that share a key only
// wait for each other.
std::int64_t LockKey(std::string_view kind, std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  };
  mix(kind);
  mix(std::string_view("\0", 1));
  mix(text);
  return static_cast<std::int64_t>(hash);
}

bool TakeAdvisoryLock(db::Connection& connection, std::int64_t key) {
  Query query(connection, kAdvisoryLock);
  if (!query) return false;
  query->BindInt(1, key);
  return query.Run();
}

}  // namespace

void NodeWrite::MissedKey(std::string_view workflowId) {
  Forget();
  missed_ = Missed::kKey;
  key_ = workflowId;
}

void NodeWrite::MissedTopLevel(int groupType, const std::vector<GroupRow>& listed) {
  Forget();
  missed_ = Missed::kTopLevel;
  groupType_ = groupType;
  for (const GroupRow& row : listed) codes_.push_back(row.code);
}

void NodeWrite::Forget() {
  missed_ = Missed::kNothing;
  key_.clear();
  codes_.clear();
}

NodeWrite::Drawn NodeWrite::Draw(db::Lease lease, std::string_view parent, std::string* code) {
  Settle();
  const Missed missed = missed_;
  // The top level is what was missing only when the code is drawn for a top-level group.
  const bool topLevel = missed == Missed::kTopLevel && parent == std::to_string(groupType_);
  if (!lease || lease->Begin(true) != db::Status::kOk) return Drawn::kFailed;
  db::Connection& connection = *lease.get();
  auto fail = [&](Drawn drawn) {
    connection.Rollback();
    return drawn;
  };

  if (connection.driver() == db::Driver::kPostgresql) {
    std::optional<std::int64_t> key;
    if (missed == Missed::kKey) key = LockKey("key", key_);
    if (topLevel) key = LockKey("top level", std::to_string(groupType_));
    if (key && !TakeAdvisoryLock(connection, *key)) return fail(Drawn::kFailed);
  }
  if (missed == Missed::kKey) {
    bool inUse = false;
    if (!KeyInUse(connection, key_, &inUse)) return fail(Drawn::kFailed);
    if (inUse) return fail(Drawn::kStale);
  }
  if (topLevel) {
    std::vector<GroupRow> now;
    if (!ListChildrenOfCode(connection, groupType_, parent, &now)) return fail(Drawn::kFailed);
    bool same = now.size() == codes_.size();
    for (std::size_t i = 0; same && i < now.size(); ++i) same = now[i].code == codes_[i];
    if (!same) return fail(Drawn::kStale);
  }
  std::optional<std::string> drawn = DrawCode(connection, parent);
  if (!drawn) return fail(Drawn::kFailed);
  *code = *drawn;
  pending_ = std::move(lease);
  pendingCode_ = std::move(*drawn);
  return Drawn::kCode;
}

bool NodeWrite::Holds(std::string_view code) const { return pending_ && pendingCode_ == code; }

bool NodeWrite::Add(const GroupRow& row) {
  db::Lease lease = std::move(pending_);
  pendingCode_.clear();
  Forget();
  if (!lease) return false;
  if (InsertGroup(*lease.get(), row) && lease->Commit() == db::Status::kOk) return true;
  lease->Rollback();
  return false;
}

void NodeWrite::Settle() {
  if (!pending_) return;
  db::Lease lease = std::move(pending_);
  pendingCode_.clear();
  if (lease->Commit() != db::Status::kOk) lease->Rollback();
}

}  // namespace qirra::wk
