// Windows: the host executable's file name from GetModuleFileNameW, converted to code page
// 936 whatever the process's ANSI code page is, so that a folder named in Chinese works
// under any system locale.
#include <windows.h>

#include <string>

#include "module_system.h"
#include "qirra/wide_text.h"

namespace qirra::afx {

CString ExecutableFileName() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return CString();
    // A name that fills the buffer may have been cut short.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() > (1u << 16)) return CString();
    buffer.resize(buffer.size() * 2);
  }
  std::string name;
  if (!qirra::FromWide(buffer, name)) return CString();
  return CString(name.data(), static_cast<int>(name.size()));
}

}  // namespace qirra::afx
