// The destination that ZANDRIK_LOG names: "stderr", or a file to which lines are appended. The
// variable is read once per process, at the first question; unset or empty means no log.
#pragma once

#include <atomic>
#include <string_view>

namespace zandrik {

namespace detail {
// 0 before the variable is read, then 1 (no log) or 2 (a destination): one load for the
// question that every call of the nine functions asks.
extern std::atomic<int> g_failureLogState;
int ReadFailureLogState() noexcept;
}  // namespace detail

// True when ZANDRIK_LOG names a destination.
inline bool FailureLogOn() noexcept {
  int state = detail::g_failureLogState.load(std::memory_order_relaxed);
  if (state == 0) state = detail::ReadFailureLogState();
  return state == 2;
}

// Writes "zandrik: <line>\n" to the destination, whole, one writer at a time; does nothing
// when there is none or the file cannot be opened. Never throws.
void WriteFailureLog(std::string_view line) noexcept;

}  // namespace zandrik
