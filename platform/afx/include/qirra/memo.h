// The switch that turns every memo of the platform off: with the environment variable
// QIRRA_NO_MEMO set to 1 when the process first asks, nothing read from a file or a database
// is given again from memory (settings documents, the data-source registry and the kind that
// a thread asked for last, table columns, selections, user-group lists); every call reads
// afresh. The answers are the same either way, only slower: the switch shows what each memo
// is worth and proves that none changes an answer. Statement caches are no memo (a prepared
// statement holds no data) and stay on.
//
// Read once per process, so asking costs a load; safe from many threads.
#pragma once

#include "qirra/types.h"

namespace qirra {

QIRRA_AFX_API bool MemosOff() noexcept;

}  // namespace qirra
