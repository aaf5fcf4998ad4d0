// Entry points answer, never throw: a failure inside (memory included) becomes `fallback`.
// Internal to qirra_ado.
#pragma once

namespace qirra::ado {

template <typename F>
int Quietly(int fallback, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace qirra::ado
