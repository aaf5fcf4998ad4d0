#include "qirra/winapp.h"

#include <atomic>

namespace {
std::atomic<CWinApp*> g_app{nullptr};
}

CWinApp::CWinApp(const char* appName) noexcept : m_pszAppName(appName) { g_app.store(this); }

CWinApp::~CWinApp() {
  CWinApp* self = this;
  g_app.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitInstance() { return 1; }

int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() noexcept { return g_app.load(); }
