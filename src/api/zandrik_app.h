// The library's one application object. The framework constructs it when the library is
// loaded and destroys it when the library is unloaded; it reads, opens and keeps nothing.
#pragma once

#include "qirra/cstring.h"
#include "qirra/winapp.h"

class CZandrikApp : public CWinApp {
 public:
  CZandrikApp() noexcept = default;

  // The application directory (zandrik::ApplicationDirectory, config/application_directory.h).
  CString GetModulePath() const;
};

extern CZandrikApp theApp;
