// Where a settings file named without a directory is looked for.
#include "qirra/ini.h"
#include "resolve_path_system.h"

namespace qirra::ini {

std::string ResolvePath(std::string_view file) {
  std::string path;
  ResolvePathInto(file, path);
  return path;
}

void ResolvePathInto(std::string_view file, std::string& out) {
  out.clear();
  if (file.empty()) return;
  if (detail::NamesAFolder(file)) {
    out.assign(file);
    return;
  }
  // The variable is read at every call so that a changed setting takes effect at once.
  const char* configDir = detail::ConfigDirectory();
  if (configDir != nullptr && *configDir != '\0') {
    out.assign(configDir);
  } else {
    out = detail::CurrentDirectory();
    if (out.empty()) {
      out.assign(file);
      return;
    }
  }
  if (!detail::IsSeparator(out.back())) out += detail::Separator();
  out.append(file);
}

}  // namespace qirra::ini
