// Servers that gave no answer within the limit during the current call of the library (the
// calling thread's outermost qirra::FileWatchScope), so that the rest of the call does not wait
// for them again: a registration against a stalled server then ends after one wait instead of
// one per step, and the next call asks the server anew. Outside a scope nothing is remembered.
// Per thread; internal to qirra_db.
#pragma once

#include <string>

namespace qirra::db::detail {

// Notes that `server` (a data source's conninfo) gave no answer in the current call.
void NoteUnanswered(const std::string& server);

// True when `server` gave no answer earlier in the current call.
bool UnansweredInThisCall(const std::string& server) noexcept;

}  // namespace qirra::db::detail
