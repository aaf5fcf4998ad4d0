/*
 * Numbers connections and gives the base class's neutral answers for optional abilities: where no
 * commit mark can be read, for one, MarkedRead never reports that nothing was committed.
 */
#include <atomic>

#include "qirra/db.h"

namespace qirra::db {
namespace {

// Starts at 1 because a lease's parked_ uses 0 for "nothing parked".
std::atomic<std::uint64_t> nextSerial{1};

}  // namespace

Statement::~Statement() = default;
Connection::Connection() noexcept : serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}
Connection::~Connection() = default;

bool Connection::ReadCommitMark(CommitMark* /*mark*/) { return false; }
bool Connection::Replaced() const { return false; }
std::optional<Endpoint> Connection::ServerEndpoint() const { return std::nullopt; }
std::vector<std::string> Connection::KnownTableColumns(std::string_view table) {
  return TableColumns(table);
}
Status Connection::WatchChanges(std::string_view /*table*/) { return Status::kOk; }
void Connection::RideAlong(Statement* /*rider*/, const Statement* /*besides*/) {}
bool Connection::RiderRow(std::vector<std::optional<std::string>>* /*row*/) { return false; }

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '"';
  for (char c : name) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace qirra::db
