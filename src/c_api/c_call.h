// The boundary of the C interface (zandrik_c.h): one call of it, and its texts.
//
// A CCall opens the call's failure notes (taken whatever the log says) and its one look at the
// files it reads, and turns the library's answer into the interface's: a negative code that
// the call noted replaces a refusal. Guard runs a call's body so that nothing is thrown across
// the interface: the XML layer's _com_error, an exhausted memory and anything else become a
// noted negative code.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "diagnosis/failure_note.h"
#include "qirra/comerror.h"
#include "qirra/cstring.h"
#include "qirra/file_watch.h"
#include "zandrik_c.h"

namespace zandrik::c_api {

class CCall {
 public:
  CCall() noexcept : failures_(/*wanted=*/true) {}

  // `answer` (1 or 0) of the library, unless the call noted a code below 0: then the answer
  // was not told by the data but by what failed.
  std::int32_t Answer(int answer) const noexcept {
    std::int32_t noted = LastFailureCode();
    return noted < 0 ? noted : answer;
  }
  // Notes `code` with `reason` and gives the code.
  static std::int32_t Fail(std::int32_t code, std::string_view reason) noexcept {
    NoteFailure(code, reason);
    return code;
  }

 private:
  qirra::FileWatchScope watch_;
  FailureScope failures_;
};

// The encoding of a call's texts: UTF-8 (converted to code page 936) or code page 936.
enum class TextForm { kUtf8, kCp936 };

// `text` in code page 936 into `out`; false, with ZANDRIK_E_ARGUMENT or ZANDRIK_E_TEXT noted
// for the argument `what`, when it is null or cannot be converted.
bool TakeText(const char* text, TextForm form, const char* what, CString& out);

// Runs `body` (which answers an int32_t) inside the call, turning whatever it throws into a
// noted negative code.
template <typename Body>
std::int32_t Guard(Body&& body) noexcept {
  try {
    return body();
  } catch (const _com_error& error) {
    return CCall::Fail(ZANDRIK_E_CATALOGUE,
                       std::string("the XML layer failed: ") + error.ErrorMessage());
  } catch (const std::bad_alloc&) {
    return CCall::Fail(ZANDRIK_E_MEMORY, "out of memory");
  } catch (...) {
    return CCall::Fail(ZANDRIK_E_INTERNAL, "an unexpected error inside the library");
  }
}

}  // namespace zandrik::c_api
