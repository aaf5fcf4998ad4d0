// POSIX: the host executable's file name comes from /proc/self/exe.
#include <unistd.h>

#include <vector>

#include "module_system.h"

namespace qirra::afx {

CString ExecutableFileName() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return CString();
    if (static_cast<std::size_t>(n) < buffer.size())
      return CString(buffer.data(), static_cast<int>(n));
    if (buffer.size() > (1u << 20)) return CString();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace qirra::afx
