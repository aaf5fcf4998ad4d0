#include "config/application_directory.h"

#include "qirra/module.h"

namespace zandrik {

CString ApplicationDirectory() {
  CString fileName = AfxGetModuleFileName();
  std::string_view text = fileName.View();
  std::size_t separator = text.rfind(AfxPathSeparator());
  if (separator == std::string_view::npos) return CString();
  return CString(text.substr(0, separator + 1));
}

}  // namespace zandrik
