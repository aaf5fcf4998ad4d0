// The data source the library works on: its name, read from the settings file by each
// operation that needs it (nothing is cached), and its kind, asked of the data-access library
// afresh at every call. Texts are NUL-terminated code page 936 bytes, handed on unchanged;
// null reads as "". Nothing throws but memory exhaustion.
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
// While this process has a name set by OverrideDataSourceName, that name instead.
CString ReadDataSourceName();

// For the tool only (`zandrik --dsn NAME`; the shared library exports nothing but its entry
// points, so no host can call it): from now on every operation of this process works on the
// data source `dsn` (code page 936), whatever the settings file names; the file is neither read
// for the name nor changed, and no other process sees the choice. Call it before any other
// thread runs an operation; it cannot be undone.
void OverrideDataSourceName(const char* dsn);
// The name set by OverrideDataSourceName, or null while none is.
const char* DataSourceNameOverride();

// The data source's kind as the data-access library numbers it (0 for an unknown name).
int DataSourceKind(const char* dsn);

// True when the data source `dsn` is of kind 3, under which permissions are not enforced.
bool PermissionsOff(const char* dsn);

}  // namespace zandrik
