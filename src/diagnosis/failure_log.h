// The destination that ZANDRIK_LOG names: "stderr", or a file to which lines are appended. The
// variable is read once per process, at the first question; unset or empty means no log.
#pragma once

#include <string_view>

namespace zandrik {

// True when ZANDRIK_LOG names a destination.
bool FailureLogOn() noexcept;

// Writes "zandrik: <line>\n" to the destination, whole, one writer at a time; does nothing
// when there is none or the file cannot be opened. Never throws.
void WriteFailureLog(std::string_view line) noexcept;

}  // namespace zandrik
