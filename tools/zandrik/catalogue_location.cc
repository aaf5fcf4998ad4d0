#include "catalogue_location.h"

#include <filesystem>

namespace zandrik::cli {

std::string CatalogueFile(const std::string& appDir) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(appDir.empty() ? "." : appDir, ec);
  return (dir.lexically_normal() / kCatalogueRelativePath).lexically_normal().string();
}

}  // namespace zandrik::cli
