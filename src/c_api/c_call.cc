/*
 * Takes one text argument of the C interface, noting the reason before each false so that the
 * caller can return the noted code.
 */
#include "c_api/c_call.h"

#include "qirra/codepage.h"

namespace zandrik::c_api {

bool TakeText(const char* text, TextForm form, const char* what, CString& out) {
  if (text == nullptr) {
    CCall::Fail(ZANDRIK_E_ARGUMENT, std::string("the ") + what + " is null");
    return false;
  }
  if (form == TextForm::kCp936) {
    out = CString(text);
    return true;
  }
  // Converted apart from `out`, which a failed conversion therefore leaves unchanged.
  std::string converted;
  if (!qirra::Utf8ToCp936(text, converted)) {
    CCall::Fail(ZANDRIK_E_TEXT,
                std::string("the ") + what + " is no UTF-8 text that code page 936 can hold");
    return false;
  }
  out = CString(std::string_view(converted));
  return true;
}

}  // namespace zandrik::c_api
