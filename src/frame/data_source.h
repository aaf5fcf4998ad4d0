// The data source the library works on: its name, read from the settings file by each
// operation that needs it (nothing is cached), and whether permissions are enforced there.
#pragma once

#include "qirra/cstring.h"

namespace zandrik {

// Where the data-source name is kept: section "数据源", key "名称" of the settings file, in code
// page 936 bytes (the sources are UTF-8, the settings file is not).
inline constexpr char kSettingsFile[] = "qirraconfig.ini";
inline constexpr char kDataSourceSection[] = "\xCA\xFD\xBE\xDD\xD4\xB4";  // 数据源
inline constexpr char kDataSourceKey[] = "\xC3\xFB\xB3\xC6";              // 名称

// The value of key "名称" in section "数据源" of "qirraconfig.ini", exactly as the settings
// reader gives it (never trimmed or changed); empty when the file, section or key is missing.
CString ReadDataSourceName();

// True when the data source `dsn` is of kind 3, under which permissions are not enforced.
// Asks the data-access library afresh at every call.
bool PermissionsOff(const char* dsn);

}  // namespace zandrik
