#include "frame/data_source.h"

#include "bindings/data_source_calls.h"
#include "bindings/settings.h"

namespace zandrik {

namespace {

// Code page 936 bytes: the sources are UTF-8, the settings file is not.
constexpr char kSection[] = "\xCA\xFD\xBE\xDD\xD4\xB4";  // 数据源
constexpr char kKey[] = "\xC3\xFB\xB3\xC6";              // 名称
constexpr char kSettingsFile[] = "qirraconfig.ini";

constexpr int kKindPermissionsOff = 3;

}  // namespace

CString ReadDataSourceName() { return ReadProfileString(kSection, kKey, "", kSettingsFile); }

bool PermissionsOff(const char* dsn) { return DataSourceKind(dsn) == kKindPermissionsOff; }

}  // namespace zandrik
