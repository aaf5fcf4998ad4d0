#include "catalogue_location.h"

#include "catalogue/catalogue_reader.h"
#include "qirra/module.h"

namespace zandrik::cli {

std::string CatalogueFile(const std::string& appDir) {
  // The library takes the application directory from the module file name that the
  // framework reports for this thread; a file in `appDir` makes it `appDir`.
  std::string moduleFile = appDir;
  if (moduleFile.empty() || moduleFile.back() != '/') moduleFile += '/';
  moduleFile += "zandrik";
  AfxModuleFileNameScope module(moduleFile.c_str());
  return std::string(CataloguePath().View());
}

}  // namespace zandrik::cli
