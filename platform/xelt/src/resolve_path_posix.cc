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

std::string Join(std::string dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() != '/') dir += '/';
  dir += name;
  return dir;
}

}  // namespace

std::string ResolvePath(std::string_view file) {
  if (file.empty()) return {};
  if (file.find('/') != std::string_view::npos) return std::string(file);
  // getenv is read at every call so that a changed setting takes effect at once.
  const char* configDir = std::getenv("QIRRA_CONFIG_DIR");
  if (configDir != nullptr && *configDir != '\0') return Join(configDir, file);
  return Join(CurrentDirectory(), file);
}

}  // namespace qirra::ini
