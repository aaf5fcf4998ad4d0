// What both systems' os_*.cc share. Internal to qirra_afx.
#pragma once

#include <cstddef>
#include <string>

namespace qirra::os::detail {

// How much a whole-file read asks for at a time once the file's own size is exhausted.
constexpr std::size_t kReadChunk = 65536;

// Makes room for at least one more byte after `filled` in `bytes`, up to `limit`. A secret
// is never left behind in memory that is given back: it moves to a new buffer and the old
// one is wiped first.
void GrowForRead(std::string& bytes, std::size_t filled, std::size_t limit, bool secret);

}  // namespace qirra::os::detail
