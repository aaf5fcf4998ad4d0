/*
 * Turns a result code into English text: a constant string for the codes it knows, otherwise a
 * hexadecimal line written into the object's own buffer, which the next such call overwrites.
 */
#include "qirra/comerror.h"

#include <cstdint>
#include <cstdio>

const char* _com_error::ErrorMessage() const noexcept {
  const char* known = nullptr;
  switch (hr_) {
    case E_NOINTERFACE:
      known = "No such interface supported";
      break;
    case E_POINTER:
      known = "Invalid pointer";
      break;
    case E_FAIL:
      known = "Unspecified error";
      break;
    case E_OUTOFMEMORY:
      known = "Out of memory";
      break;
    case E_INVALIDARG:
      known = "The parameter is incorrect";
      break;
    default:
      break;
  }
  if (known != nullptr) return known;
  // For example, 0x80004001 gives "Unknown error 0x80004001".
  std::snprintf(message_, sizeof message_, "Unknown error 0x%08X",
                static_cast<unsigned>(static_cast<std::uint32_t>(hr_)));
  return message_;
}
