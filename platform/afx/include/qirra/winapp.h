// CWinApp: the application base class of the framework.
//
// A library defines one application object (a global of a class derived from CWinApp); the
// framework's library start-up constructs it when the library is loaded and destroys it when
// it is unloaded. Construction only records the object; nothing is read or opened.
// InitInstance and ExitInstance are the start-up and shut-down steps, which the framework
// runs around a program's life; their defaults do nothing and succeed.
#pragma once

#include "qirra/types.h"

class QIRRA_AFX_API CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr) noexcept;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp();

  virtual BOOL InitInstance();
  virtual int ExitInstance();

  const char* m_pszAppName;
};

// The most recently constructed application object that still lives, or null.
QIRRA_AFX_API CWinApp* AfxGetApp() noexcept;

// Has `callback` run whenever an application object is destroyed (the library that holds it
// is unloaded, or the program ends), so that a platform library that keeps something open for
// the whole process (idle database connections) closes it then, even while the platform
// library itself stays loaded. A callback asked for again is kept once; callbacks run in the
// order of their first registration and must not throw. Safe to call from many threads.
QIRRA_AFX_API void AfxOnAppEnd(void (*callback)()) noexcept;
