// The directory's exported operations answer with a failure value instead of letting an
// exception (a failed allocation, say) cross into a caller that expects none.
#pragma once

namespace qirra::wk {

template <typename Result, typename Body>
Result Quietly(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace qirra::wk
