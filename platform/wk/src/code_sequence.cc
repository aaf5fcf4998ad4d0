/*
 * Turns a per-parent counter in the database into a code that no stored group carries. DrawCode
 * has BumpSequence advance the counter and read it back in one statement, appends the value to the
 * parent, and bumps again for as long as CodeInUse reports the candidate taken.
 */
#include "code_sequence.h"

#include <cstdint>
#include <cstdio>

#include "group_store.h"
#include "query.h"

namespace qirra::wk {
namespace {

constexpr std::int64_t kLastSequence = 999999;

constexpr std::string_view kBumpSequence =
    "INSERT INTO wk_code_sequences (parent, last_used) VALUES (?, 1) "
    "ON CONFLICT (parent) DO UPDATE SET last_used = wk_code_sequences.last_used + 1 "
    "RETURNING last_used";

// The counter's next value for `parent`, or 0 when it cannot be read.
std::int64_t BumpSequence(db::Connection& connection, std::string_view parent) {
  Query query(connection, kBumpSequence);
  if (!query) return 0;
  query->BindText(1, parent);
  if (query->Step() != db::Status::kRow) return 0;
  std::int64_t value = query->ColumnInt(0);
  // The statement is run to its end; an error after the row counts as no value.
  if (query->Step() != db::Status::kDone) return 0;
  return value;
}

}  // namespace

std::optional<std::string> DrawCode(db::Connection& connection, std::string_view parent) {
  if (parent.size() + kSequenceDigits > kMaxCodeBytes) return std::nullopt;
  for (;;) {
    std::int64_t sequence = BumpSequence(connection, parent);
    // A failed bump arrives here as 0.
    if (sequence < 1 || sequence > kLastSequence) return std::nullopt;
    char digits[kSequenceDigits + 1];
    // Padded with zeros: parent "12" with sequence 42 gives "12000042".
    std::snprintf(digits, sizeof(digits), "%06lld", static_cast<long long>(sequence));
    std::string candidate(parent);
    candidate += digits;
    bool inUse = false;
    if (!CodeInUse(connection, candidate, &inUse)) return std::nullopt;
    if (inUse) continue;
    return candidate;
  }
}

}  // namespace qirra::wk
