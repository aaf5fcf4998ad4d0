#include "config/application_directory.h"

#include "qirra/module.h"
#include "qirra/os.h"

namespace zandrik {

CString ApplicationDirectory() {
  CString fileName = AfxGetModuleFileName();
  std::string_view text = fileName.View();
  // '/' too on Windows, and never the second byte of a double-byte character.
  std::size_t separator = qirra::os::LastSeparator(text);
  if (separator == std::string_view::npos) return CString();
  return CString(text.substr(0, separator + 1));
}

}  // namespace zandrik
