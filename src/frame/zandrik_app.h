// The library's one application object. The framework constructs it when the library is
// loaded and destroys it when the library is unloaded; it reads, opens and keeps nothing.
#pragma once

#include "qirra/cstring.h"
#include "qirra/winapp.h"

class CZandrikApp : public CWinApp {
 public:
  CZandrikApp() noexcept = default;

  // The application directory: the file name of the module that the framework reports as
  // current on the calling thread (the host's executable, since no entry point makes the
  // library's module current), up to and including its last path separator, whatever its
  // length. Empty text when the name has no separator or cannot be read.
  CString GetModulePath() const;
};

extern CZandrikApp theApp;
