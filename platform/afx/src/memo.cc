#include "qirra/memo.h"

#include <cstdlib>
#include <cstring>

namespace qirra {

bool MemosOff() noexcept {
  static const bool off = [] {
    const char* value = std::getenv("QIRRA_NO_MEMO");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return off;
}

}  // namespace qirra
