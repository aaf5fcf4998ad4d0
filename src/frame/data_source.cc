/*
 * Fetches the data-source name through the bindings and compares the source's kind, asked again on
 * each call, with 3.
 */
#include "frame/data_source.h"

#include "bindings/data_source_calls.h"
#include "bindings/settings.h"

namespace zandrik {

namespace {

constexpr int kKindPermissionsOff = 3;

}  // namespace

CString ReadDataSourceName() {
  return ReadProfileString(kDataSourceSection, kDataSourceKey, "", kSettingsFile);
}

bool PermissionsOff(const char* dsn) { return DataSourceKind(dsn) == kKindPermissionsOff; }

}  // namespace zandrik
