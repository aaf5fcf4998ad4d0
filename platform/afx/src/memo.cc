/*
 * Reads QIRRA_NO_MEMO once; later changes to the environment have no effect.
 */
#include "qirra/memo.h"

#include "qirra/no_throw.h"
#include "qirra/os.h"

namespace qirra {

bool MemosOff() noexcept {
  static const bool off = AnswerOrFailure(false, [] { return os::GetEnv("QIRRA_NO_MEMO") == "1"; });
  return off;
}

}  // namespace qirra
