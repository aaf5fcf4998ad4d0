/*
 * Tracks the current application object, the one constructed last, and runs the functions given to
 * AfxOnAppEnd whenever an application object is destroyed. The functions stay listed, each one
 * once, in the order they came.
 */
#include "qirra/winapp.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {
std::atomic<CWinApp*> g_app{nullptr};

struct AppEnd {
  std::mutex mutex;
  std::vector<void (*)()> callbacks;
};

AppEnd& Ends() {
  static AppEnd* ends = new AppEnd;  // never destroyed: application objects end during exit
  return *ends;
}
}  // namespace

CWinApp::CWinApp(const char* appName) noexcept : m_pszAppName(appName) { g_app.store(this); }

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // Clears the pointer only while it still names this object, so a newer one stays current.
  g_app.compare_exchange_strong(self, nullptr);
  std::vector<void (*)()> callbacks;
  {
    std::lock_guard lock(Ends().mutex);
    try {
      // Copied so that the callbacks run without the mutex held; one that calls AfxOnAppEnd would
      // deadlock otherwise.
      callbacks = Ends().callbacks;
    } catch (...) {
      return;  // memory ran out: nothing is closed early, the process's end still closes it
    }
  }
  for (void (*callback)() : callbacks) callback();
}

void AfxOnAppEnd(void (*callback)()) noexcept {
  if (callback == nullptr) return;
  std::lock_guard lock(Ends().mutex);
  std::vector<void (*)()>& callbacks = Ends().callbacks;
  if (std::find(callbacks.begin(), callbacks.end(), callback) != callbacks.end()) return;
  try {
    callbacks.push_back(callback);
  } catch (...) {
  }
}

BOOL CWinApp::InitInstance() { return 1; }

int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() noexcept { return g_app.load(); }
