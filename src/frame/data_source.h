// The data source the library works on: its name, read from the settings file by each
// operation that needs it (nothing is cached), and whether permissions are enforced there.
#pragma once

#include "qirra/cstring.h"

namespace zandrik {

// The value of key "名称" in section "数据源" of "qirraconfig.ini", exactly as the settings
// reader gives it (never trimmed or changed); empty when the file, section or key is missing.
CString ReadDataSourceName();

// True when the data source `dsn` is of kind 3, under which permissions are not enforced.
// Asks the data-access library afresh at every call.
bool PermissionsOff(const char* dsn);

}  // namespace zandrik
