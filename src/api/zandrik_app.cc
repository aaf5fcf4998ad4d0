/*
 * Defines the single application object, whose module path is the application directory.
 */
#include "api/zandrik_app.h"

#include "config/application_directory.h"

CZandrikApp theApp;

CString CZandrikApp::GetModulePath() const { return zandrik::ApplicationDirectory(); }
