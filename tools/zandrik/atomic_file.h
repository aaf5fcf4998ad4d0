// Writing a whole file so that a reader sees either the old content or the new one, never a
// part: the bytes go to a new file beside the target, are flushed to disk, and the new file
// is renamed over the target.
#pragma once

#include <string>
#include <string_view>

namespace zandrik::cli {

// Replaces (or creates) `path` with `bytes`, mode 0644. False, with `error` set and the
// target untouched, when any step fails; the temporary file is removed then.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace zandrik::cli
