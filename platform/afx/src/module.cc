// The per-thread module file name that a host may set; the system's own answer comes from
// ExecutableFileName() in module_posix.cc or module_win.cc.
#include "qirra/module.h"

#include "module_system.h"
#include "qirra/os.h"

namespace {
thread_local CString t_override;
thread_local bool t_hasOverride = false;
}  // namespace

CString AfxGetModuleFileName() {
  if (t_hasOverride) return t_override;
  return qirra::afx::ExecutableFileName();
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
