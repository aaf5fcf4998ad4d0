// POSIX: where a settings file named without a directory is looked for.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "resolve_path_system.h"

namespace qirra::ini::detail {

// The value of QIRRA_CONFIG_DIR, or null, read from the environment at every call: any change
// of the environment is seen at the next lookup.
const char* ConfigDirectory() { return std::getenv("QIRRA_CONFIG_DIR"); }

void CurrentDirectoryInto(std::string& out) {
  out.resize(std::max<std::size_t>(out.capacity(), 256));
  while (getcwd(out.data(), out.size()) == nullptr) {
    if (errno != ERANGE) {
      out.clear();
      return;
    }
    out.resize(out.size() * 2);
  }
  out.resize(std::char_traits<char>::length(out.c_str()));
}

bool NamesAFolder(std::string_view file) {
  // A byte at a time: the names asked about at every cached check are a few bytes long.
  for (char c : file)
    if (c == '/') return true;
  return false;
}

bool IsSeparator(char c) { return c == '/'; }

char Separator() { return '/'; }

}  // namespace qirra::ini::detail
