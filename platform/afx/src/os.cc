// The parts of the operating-system module that follow from each system's separator rules.
#include <algorithm>

#include "os_common.h"
#include "qirra/os.h"

namespace qirra::os {

std::string Join(std::string_view folder, std::string_view name) {
  // An empty name gives an empty result, not the folder.
  if (name.empty() || IsAbsolute(name) || folder.empty()) return std::string(name);
  std::string joined(folder);
  if (!EndsInSeparator(joined)) joined += Separator();
  joined += name;
  return joined;
}

std::string WithTrailingSeparator(std::string_view folder) {
  std::string joined(folder);
  if (!EndsInSeparator(joined)) joined += Separator();
  return joined;
}

bool EndsInSeparator(std::string_view path) noexcept {
  // The empty test is needed: for an empty path, size() - 1 wraps round to npos, which a failed
  // search also returns.
  return !path.empty() && LastSeparator(path) == path.size() - 1;
}

namespace detail {

void GrowForRead(std::string& bytes, std::size_t filled, std::size_t limit, bool secret) {
  // With 10000 bytes filled this asks for 75536, with 100000 for 200000, unless limit is smaller.
  std::size_t wanted = std::min(limit, std::max(filled + kReadChunk, 2 * filled));
  // Within the capacity resize does not reallocate, so a secret stays where it is.
  if (!secret || wanted <= bytes.capacity()) {
    bytes.resize(wanted);
    return;
  }
  std::string larger;
  larger.reserve(wanted);
  larger.assign(bytes.data(), filled);
  larger.resize(wanted);
  Wipe(bytes.data(), bytes.size());
  bytes.swap(larger);
}

}  // namespace detail
}  // namespace qirra::os
