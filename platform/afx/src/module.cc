// The per-thread module file name that a host may set; the system's own answer comes from
// ExecutableFileName() in module_posix.cc or module_win.cc.
#include "qirra/module.h"

#include "module_system.h"
#include "qirra/os.h"
#include "qirra/thread_owned.h"

namespace {
struct Override {
  CString fileName;
  bool set = false;
};

const Override* ThisThreads() noexcept { return qirra::ThreadOwnedIfMade<Override>(); }
}  // namespace

CString AfxGetModuleFileName() {
  if (const Override* override = ThisThreads(); override != nullptr && override->set)
    return override->fileName;
  return qirra::afx::ExecutableFileName();
}

void AfxSetThreadModuleFileName(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') {
    if (ThisThreads() == nullptr) return;  // nothing set on this thread
    Override& override = qirra::ThreadOwned<Override>();
    override.fileName.Empty();
    override.set = false;
  } else {
    Override& override = qirra::ThreadOwned<Override>();
    override.fileName = fileName;
    override.set = true;
  }
}

char AfxPathSeparator() noexcept { return qirra::os::Separator(); }

AfxModuleFileNameScope::AfxModuleFileNameScope(const char* fileName)
    : previous_(ThisThreads() != nullptr ? ThisThreads()->fileName : CString()),
      hadPrevious_(ThisThreads() != nullptr && ThisThreads()->set) {
  AfxSetThreadModuleFileName(fileName);
}

AfxModuleFileNameScope::~AfxModuleFileNameScope() {
  AfxSetThreadModuleFileName(hadPrevious_ ? previous_.GetString() : nullptr);
}
