// POSIX: where a settings file named without a directory is looked for.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "resolve_path_system.h"

extern char** environ;

namespace qirra::ini::detail {

// The value of QIRRA_CONFIG_DIR, or null, as getenv gives it, without a search of the whole
// environment while it stays where it was found: its entry is looked at in the slot where
// it stood last, and taken when the slot still holds the same entry of the same array.
// setenv gives a changed variable a new entry, unsetenv moves the entries after the one it
// removes, and a grown array is a new array, so each of those makes the slot differ. The
// entry itself is read afresh every time (putenv lets its owner change it in place).
const char* ConfigDirectory() {
  static constexpr std::string_view kPrefix = "QIRRA_CONFIG_DIR=";
  thread_local char** lastEnvironment = nullptr;
  thread_local std::size_t lastSlot = 0;
  thread_local const char* lastEntry = nullptr;
  char** environment = environ;
  if (environment != nullptr && environment == lastEnvironment &&
      environment[lastSlot] == lastEntry)
    return lastEntry + kPrefix.size();
  lastEnvironment = nullptr;
  if (environment == nullptr) return nullptr;
  for (std::size_t slot = 0; environment[slot] != nullptr; ++slot) {
    if (std::string_view(environment[slot]).substr(0, kPrefix.size()) == kPrefix) {
      lastEnvironment = environment;
      lastSlot = slot;
      lastEntry = environment[slot];
      return lastEntry + kPrefix.size();
    }
  }
  return nullptr;
}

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

bool NamesAFolder(std::string_view file) { return file.find('/') != std::string_view::npos; }

bool IsSeparator(char c) { return c == '/'; }

char Separator() { return '/'; }

}  // namespace qirra::ini::detail
