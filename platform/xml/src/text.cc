#include "text.h"

#include "failure.h"
#include "qirra/codepage.h"

namespace qirra::xml {

CString Cp936FromUtf8(std::string_view utf8) {
  std::string cp936;
  // With replacement on, only a converter that cannot be opened makes this fail.
  if (!ConvertEncoding(utf8, Encoding::kUtf8, Encoding::kCp936, cp936, /*replace=*/true)) {
    Raise(E_FAIL);
  }
  return CString(std::string_view(cp936));
}

bool Utf8FromCp936(const char* cp936, std::string& utf8) {
  return Cp936ToUtf8(cp936 == nullptr ? "" : cp936, utf8);
}

std::string QualifiedName(const xmlChar* prefix, const xmlChar* name) {
  std::string qualified;
  if (prefix != nullptr && *prefix != 0) {
    qualified.append(View(prefix));
    qualified.push_back(':');
  }
  qualified.append(View(name));
  return qualified;
}

}  // namespace qirra::xml
