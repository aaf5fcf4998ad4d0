// Windows: where a settings file named without a directory is looked for. A name with '\',
// '/' or a drive ("C:") names its own folder; the current directory comes from
// GetCurrentDirectoryW, in code page 936.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qirra/os.h"
#include "qirra/thread_owned.h"
#include "qirra/wide_text.h"
#include "resolve_path_system.h"

namespace qirra::ini::detail {

bool NamesAFolder(std::string_view file) {
  return file.find_first_of("\\/") != std::string_view::npos ||
         (file.size() >= 2 && file[1] == ':');
}

bool IsSeparator(char c) { return os::IsSeparator(c); }

void CurrentDirectoryInto(std::string& out) {
  out.clear();
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return;
  std::wstring wide(n, L'\0');
  n = GetCurrentDirectoryW(n, wide.data());
  if (n == 0 || n >= wide.size()) return;
  wide.resize(n);
  FromWide(wide, out);
}

const char* ConfigDirectory() {
  struct Value {
    std::string text;
  };
  std::string& value = ThreadOwned<Value>().text;
  std::optional<std::string> set = os::GetEnv("QIRRA_CONFIG_DIR");
  if (!set) return nullptr;
  value = std::move(*set);
  return value.c_str();
}

char Separator() { return os::Separator(); }

}  // namespace qirra::ini::detail
