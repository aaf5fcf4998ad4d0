// The file name of the module that the framework reports as current.
//
// By default that is the host executable, read from the operating system without a length
// limit. A host may set, for its own thread, the file name that is reported instead (as a
// framework lets a host switch its module state); the setting belongs to the calling thread
// only and lasts until it is cleared or the thread ends.
#pragma once

#include "qirra/cstring.h"

// The current module's full file name; empty when it cannot be read.
QIRRA_AFX_API CString AfxGetModuleFileName();

// Sets the file name reported on this thread; null or "" clears the setting.
QIRRA_AFX_API void AfxSetThreadModuleFileName(const char* fileName);

// The platform's path separator ('/' on POSIX, '\\' on Windows).
QIRRA_AFX_API char AfxPathSeparator() noexcept;

// Restores the previous per-thread module file name when it leaves scope.
class QIRRA_AFX_API AfxModuleFileNameScope {
 public:
  explicit AfxModuleFileNameScope(const char* fileName);
  ~AfxModuleFileNameScope();
  AfxModuleFileNameScope(const AfxModuleFileNameScope&) = delete;
  AfxModuleFileNameScope& operator=(const AfxModuleFileNameScope&) = delete;

 private:
  CString previous_;
  bool hadPrevious_;
};
