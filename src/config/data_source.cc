#include "config/data_source.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "config/setup_failure.h"
#include "qirra/ado.h"
#include "qirra/xelt.h"

namespace zandrik {

namespace {

constexpr int kKindPermissionsOff = 3;

// Set once, before the process runs any operation on another thread, and never freed: every
// read of the name after it sees the whole text.
std::atomic<const char*> g_nameOverride{nullptr};

}  // namespace

CString ReadDataSourceName() {
  if (const char* chosen = g_nameOverride.load(std::memory_order_acquire)) return CString(chosen);
  CString name = _Xelt_GetProfileString(kDataSourceSection, kDataSourceKey, "", kSettingsFile);
  if (name.IsEmpty()) NoteNoDataSourceName();
  return name;
}

void OverrideDataSourceName(const char* dsn) {
  std::string_view name = dsn != nullptr ? dsn : "";
  char* copy = new char[name.size() + 1];
  std::memcpy(copy, name.data(), name.size());
  copy[name.size()] = '\0';
  g_nameOverride.store(copy, std::memory_order_release);
}

const char* DataSourceNameOverride() { return g_nameOverride.load(std::memory_order_acquire); }

int DataSourceKind(const char* dsn) { return _AdoGetDbType(dsn); }

bool PermissionsOff(const char* dsn) { return DataSourceKind(dsn) == kKindPermissionsOff; }

}  // namespace zandrik
