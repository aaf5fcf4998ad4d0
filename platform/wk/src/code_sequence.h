// Generated codes: a parent code followed by a six-digit sequence number, drawn from a
// per-parent counter (wk_code_sequences) inside the caller's write transaction (node_write.h),
// the one that inserts the node.
//
// The write transaction serialises generators across connections and processes (on PostgreSQL
// the counter's upsert holds its row lock until commit), and the counter only moves forward,
// so no code is handed out twice; a candidate that some group already carries (added with a
// code of its own) is passed over. Nothing is generated when the counter has passed 999999,
// or when the code would be longer than a record's code field holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qirra/db.h"

namespace qirra::wk {

constexpr std::size_t kSequenceDigits = 6;
constexpr std::size_t kMaxCodeBytes = 40;

// The new code, or nullopt when none could be generated; `connection` must be in a write
// transaction, which the caller rolls back on failure.
std::optional<std::string> DrawCode(db::Connection& connection, std::string_view parent);

}  // namespace qirra::wk
