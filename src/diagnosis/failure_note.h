// Why a call of the library failed or refused: the calling thread's note of the cause, and the
// log that ZANDRIK_LOG asks for.
//
// Each call of the library's interfaces (the nine functions, the C interface) opens a
// FailureScope. Inside it, the code that meets a failure cause notes it with NoteFailure: the
// first note of the scope is kept as the thread's last failure (later ones, which follow from
// it, are dropped) and, when ZANDRIK_LOG is set, written as one line. Notes are taken only while
// ReasonsWanted(), that is inside a scope of the C interface or while the log is on, so that a
// silent call builds no text; code that builds a reason asks ReasonsWanted() first.
//
// Codes are those of zandrik_c.h: ZANDRIK_E_* (negative) for "could not tell", 0 for a
// refusal's reason (and for a note such as "permissions are not enforced"). Reasons are one
// line of UTF-8 and never hold a password or a secret. Never throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "diagnosis/failure_log.h"

namespace zandrik {

// One call of the library's interface on this thread. `wanted`: notes are taken (the C
// interface always wants them; the nine functions only while the log is on). A scope opened
// inside another one adds nothing to it.
class FailureScope {
 public:
  explicit FailureScope(bool wanted) noexcept {
    if (wanted) Open();
  }
  // For the nine functions: notes only while the log is on (one load when it is off).
  FailureScope() noexcept {
    if (FailureLogOn()) Open();
  }
  ~FailureScope() {
    if (opened_) Close();
  }
  FailureScope(const FailureScope&) = delete;
  FailureScope& operator=(const FailureScope&) = delete;

 private:
  void Open() noexcept;
  void Close() noexcept;

  bool opened_ = false;
};

// True inside a scope that takes notes.
bool ReasonsWanted() noexcept;

// Notes `code` and `reason` (see above); does nothing unless ReasonsWanted().
void NoteFailure(std::int32_t code, std::string_view reason) noexcept;

// The thread's last note: its code (0 when none) and reason ("" when none). Valid until the
// thread's next FailureScope that takes notes.
std::int32_t LastFailureCode() noexcept;
const char* LastFailureReason() noexcept;

// Code page 936 text (a data-source name, a key, a path) for a reason: UTF-8, in brackets so
// that blanks show, a character that UTF-8 cannot be given from it as '?'.
std::string ShownText(std::string_view cp936);

}  // namespace zandrik
