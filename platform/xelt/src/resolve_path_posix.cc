// POSIX: where a settings file named without a directory is looked for.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "qirra/ini.h"

namespace qirra::ini {
namespace {

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

}  // namespace

std::string ResolvePath(std::string_view file) {
  std::string path;
  ResolvePathInto(file, path);
  return path;
}

void ResolvePathInto(std::string_view file, std::string& out) {
  out.clear();
  if (file.empty()) return;
  if (file.find('/') != std::string_view::npos) {
    out.assign(file);
    return;
  }
  // getenv is read at every call so that a changed setting takes effect at once.
  const char* configDir = std::getenv("QIRRA_CONFIG_DIR");
  if (configDir != nullptr && *configDir != '\0') {
    out.assign(configDir);
  } else {
    out = CurrentDirectory();
    if (out.empty()) {
      out.assign(file);
      return;
    }
  }
  if (out.back() != '/') out += '/';
  out.append(file);
}

}  // namespace qirra::ini
