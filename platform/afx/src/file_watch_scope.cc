// FileWatchScope on every system: nesting and numbering, and forgetting what the previous
// scope looked at.
#include "file_watch_scope_state.h"
#include "qirra/file_watch.h"

namespace qirra {

namespace detail {
thread_local constinit FileWatchScopeState t_fileWatchScope;
}  // namespace detail

FileWatchScope::FileWatchScope() noexcept {
  detail::FileWatchScopeState& scope = detail::t_fileWatchScope;
  if (scope.depth++ == 0) {
    scope.looked = 0;
    scope.sawSockets = false;
    scope.id = ++scope.opened;
    detail::LookAsScopeOpens(scope);
  }
}

std::uint64_t FileWatchScope::Current() noexcept {
  const detail::FileWatchScopeState& scope = detail::t_fileWatchScope;
  return scope.depth > 0 ? scope.id : 0;
}

FileWatchScope::~FileWatchScope() { --detail::t_fileWatchScope.depth; }

}  // namespace qirra
