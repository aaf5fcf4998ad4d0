/*
 * Defines the application object and derives its directory by cutting the module's file name just
 * after the last separator.
 */
#include "frame/zandrik_app.h"

#include "qirra/module.h"

CZandrikApp theApp;

CString CZandrikApp::GetModulePath() const {
  CString fileName = AfxGetModuleFileName();
  std::string_view text = fileName.View();
  std::size_t separator = text.rfind(AfxPathSeparator());
  if (separator == std::string_view::npos) return CString();
  return CString(text.substr(0, separator + 1));
}
