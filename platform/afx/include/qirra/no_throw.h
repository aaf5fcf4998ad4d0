// The boundary of a library whose callers expect no exception: `AnswerOrFailure` runs `body`
// and gives its result, or `failure` when anything (a failed allocation included) is thrown.
// Header only; not installed, hosts never name it.
#pragma once

namespace qirra {

template <typename Result, typename Body>
Result AnswerOrFailure(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace qirra
