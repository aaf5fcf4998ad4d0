/*
 * Zeroes memory through explicit_bzero; a null pointer or a zero size does nothing.
 */
#include "wipe.h"

#include <string.h>  // explicit_bzero

namespace qirra::db::detail {

void WipeBytes(void* bytes, std::size_t size) noexcept {
  if (bytes != nullptr && size > 0) explicit_bzero(bytes, size);
}

}  // namespace qirra::db::detail
