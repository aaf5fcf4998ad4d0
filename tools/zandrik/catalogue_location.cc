#include "catalogue_location.h"

#include "catalogue/catalogue_reader.h"
#include "qirra/os.h"

namespace zandrik::cli {

std::string CatalogueFile(const std::string& appDir) {
  // An application directory ends in the separator, as the library's own does.
  std::string directory = qirra::os::WithTrailingSeparator(appDir);
  return std::string(CataloguePath(CString(directory.c_str())).View());
}

}  // namespace zandrik::cli
