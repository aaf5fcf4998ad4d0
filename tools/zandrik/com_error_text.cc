/*
 * Prints the HRESULT as unsigned hex, so that the negative value -2147467261 appears as
 * 0x80004003, followed by its description in brackets.
 */
#include "com_error_text.h"

#include <cstdio>

#include "qirra/comerror.h"

namespace zandrik::cli {

std::string DescribeComError(const _com_error& error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error.Error()));
  return std::string("HRESULT ") + code + " (" + error.ErrorMessage() + ")";
}

}  // namespace zandrik::cli
