/*
 * Reads the data-source name from the settings file and asks the data-access library for its kind;
 * only kind 3 turns permissions off.
 */
#include "config/data_source.h"

#include "qirra/ado.h"
#include "qirra/xelt.h"

namespace zandrik {

namespace {

constexpr int kKindPermissionsOff = 3;

}  // namespace

CString ReadDataSourceName() {
  return _Xelt_GetProfileString(kDataSourceSection, kDataSourceKey, "", kSettingsFile);
}

int DataSourceKind(const char* dsn) { return _AdoGetDbType(dsn); }

bool PermissionsOff(const char* dsn) { return DataSourceKind(dsn) == kKindPermissionsOff; }

}  // namespace zandrik
