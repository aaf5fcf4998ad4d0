/*
 * Copies text into and out of fixed-size byte fields.
 */
#include "model/group_fields.h"

#include <algorithm>
#include <cstring>

namespace zandrik {

void WriteFieldBytes(char* field, std::size_t size, std::string_view text) noexcept {
  // With a size of zero, size - 1 below would wrap round to the largest value.
  if (size == 0) return;
  std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, size - length);
}

std::string_view ReadFieldBytes(const char* field, std::size_t size) noexcept {
  return std::string_view(field, strnlen(field, size));
}

}  // namespace zandrik
