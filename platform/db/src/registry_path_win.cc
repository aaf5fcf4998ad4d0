/*
 * Copies the name byte for byte, so no input yields nullopt here.
 */
#include "registry_path.h"

namespace qirra::db::detail {

std::optional<std::string> PathFromRegistry(std::string_view written, bool* utf8) {
  *utf8 = false;
  return std::string(written);
}

}  // namespace qirra::db::detail
