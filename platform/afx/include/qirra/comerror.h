// _com_error: the exception that COM-style platform layers raise for a failed HRESULT.
//
// It is thrown by value and caught by reference; it carries the HRESULT and nothing else.
#pragma once

#include "qirra/types.h"

class QIRRA_AFX_API _com_error {
 public:
  explicit _com_error(HRESULT hr) noexcept : hr_(hr) {}
  HRESULT Error() const noexcept { return hr_; }
  // A short English description of the well-known codes, "Unknown error 0x…" otherwise.
  // The text lives in a per-object buffer and is valid while the object lives.
  const char* ErrorMessage() const noexcept;

 private:
  HRESULT hr_;
  mutable char message_[48] = {};
};
