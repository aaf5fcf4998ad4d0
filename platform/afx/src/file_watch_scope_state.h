// The calling thread's state of change stamps, in one thread-local object so that a check
// finds all of it at one address: its FileWatchScope, opened and closed by
// file_watch_scope.cc the same way on every system, what the outermost scope has looked at
// and the thread's watcher, kept by file_watch_posix.cc. Internal to qirra_afx.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qirra::detail {

struct FileWatchScopeState {
  int depth = 0;             // how many scopes the thread has open; > 0 inside one
  std::uint64_t id = 0;      // the outermost open scope's number
  std::uint64_t opened = 0;  // how many outermost scopes the thread has opened
  // What the outermost scope has looked at, forgotten when the next one opens: a bit for each
  // watcher asked about notices, and whether the sockets found waiting by its first look are
  // in readySockets.
  std::uint32_t looked = 0;
  bool sawSockets = false;
  std::uint32_t readySockets = 0;
  // The index of the thread's watcher once it has been dealt one (SIZE_MAX before).
  std::size_t ownWatcher = SIZE_MAX;
};

extern thread_local constinit FileWatchScopeState t_fileWatchScope;

// Called as the thread opens an outermost scope, once what the previous one looked at is
// forgotten: looks at once at the thread's own watcher, when it has one (file_watch_posix.cc;
// nothing elsewhere). The system call is so made where the call's stack is shallow: a return
// that was pending across it is mispredicted after it, so each frame between the entry point
// and the call costs a misprediction.
void LookAsScopeOpens(FileWatchScopeState& scope) noexcept;

}  // namespace qirra::detail
