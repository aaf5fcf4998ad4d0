// POSIX: the host executable's file name comes from /proc/self/exe.
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "qirra/module.h"
#include "qirra/os.h"

namespace {
thread_local CString t_override;
thread_local bool t_hasOverride = false;

CString ReadExecutableName() {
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
}  // namespace

CString AfxGetModuleFileName() {
  if (t_hasOverride) return t_override;
  return ReadExecutableName();
}

void AfxSetThreadModuleFileName(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') {
    t_override.Empty();
    t_hasOverride = false;
  } else {
    t_override = fileName;
    t_hasOverride = true;
  }
}

char AfxPathSeparator() noexcept { return qirra::os::Separator(); }

AfxModuleFileNameScope::AfxModuleFileNameScope(const char* fileName)
    : previous_(t_override), hadPrevious_(t_hasOverride) {
  AfxSetThreadModuleFileName(fileName);
}

AfxModuleFileNameScope::~AfxModuleFileNameScope() {
  AfxSetThreadModuleFileName(hadPrevious_ ? previous_.GetString() : nullptr);
}
