#include "catalogue_location.h"

#include "catalogue/catalogue_reader.h"
#include "qirra/module.h"

namespace zandrik::cli {

std::string CatalogueFile(const std::string& appDir) {
  // An application directory ends in the separator, as the library's own does.
  CString directory(appDir.c_str());
  if (appDir.empty() || appDir.back() != AfxPathSeparator()) directory += AfxPathSeparator();
  return std::string(CataloguePath(directory).View());
}

}  // namespace zandrik::cli
