// The calling thread's FileWatchScope, shared by file_watch_scope.cc (which opens and closes
// scopes the same way on every system) and the system's file_watch_*.cc (which keeps what a
// scope has looked at). Internal to qirra_afx.
#pragma once

#include <cstdint>

namespace qirra::detail {

struct FileWatchScopeState {
  int depth = 0;             // how many scopes the thread has open; > 0 inside one
  std::uint64_t id = 0;      // the outermost open scope's number
  std::uint64_t opened = 0;  // how many outermost scopes the thread has opened
};

extern thread_local constinit FileWatchScopeState t_fileWatchScope;

// Called when the thread opens an outermost scope, before any look in it: the system's part
// forgets what the thread's previous scope looked at. Defined in file_watch_posix.cc or
// file_watch_win.cc.
void OpenedOutermostScope() noexcept;

}  // namespace qirra::detail
