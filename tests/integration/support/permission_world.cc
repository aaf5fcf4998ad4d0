/*
 * Builds the temporary installation that an integration test runs against and fills it with test
 * data. sources_ is the state behind the registry: operations that add or alter a data source
 * change that vector and then write datasources.ini anew from it. Schema creation comes after that
 * write, because the platform calls find a data source by its name. The row, group and membership
 * helpers each open the named source for one operation and report failure through their return
 * value, while setup steps fail the running test through gtest assertions.
 */
#include "permission_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bindings/directory_binding.h"
#include "qirra/ado.h"
#include "qirra/cstring.h"
#include "qirra/db.h"
#include "qirra/wk.h"

namespace zandrik::testing {

namespace {

constexpr char kSettings[] = "qirraconfig.ini";
// [数据源] 名称 = ..., in code page 936.
constexpr char kSection[] = "\xCA\xFD\xBE\xDD\xD4\xB4";
constexpr char kKey[] = "\xC3\xFB\xB3\xC6";

const char* const kColumns[] = {"PLUGINID", "PLUGINNAME", "PLUGINDES",
                                "MENUID",   "MENUNAME",   "WORKFLOWID"};
// The two columns are unique as a pair: REPORT may appear with menus 7, 8 and 9, but only once
// with each.
const char* const kUnique[] = {"PLUGINNAME", "MENUID"};

// Copies at most N - 1 bytes into a zeroed field, so the result is always terminated. For a
// char[8], ten bytes of text keep their first seven, and the cut may fall inside a two-byte
// character.
template <std::size_t N>
void Put(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

std::string BackendName(Backend backend) { return qirra::db::testing::BackendLabel(backend); }

PermissionWorld::PermissionWorld(Backend backend, Schema schema)
    : backend_(backend),
      configDir_("QIRRA_CONFIG_DIR", dir_.path().c_str()),
      module_(dir_.File("host").c_str()) {
  NameDataSource(kDataSource);
  AddDataSource(kDataSource, schema);
}

// sources_ is declared last, so the stores are destroyed right after this body, while dir_ and the
// environment setting still exist.
PermissionWorld::~PermissionWorld() {
  // Pooled connections to this test's storage go before the directory (and a PostgreSQL
  // store's schema) does.
  qirra::db::DropIdleConnections();
}

PermissionWorld::PermissionWorld(const qirra::db::testing::PgServer& server, Schema schema)
    : backend_(Backend::kPostgresql),
      server_(server),
      configDir_("QIRRA_CONFIG_DIR", dir_.path().c_str()),
      module_(dir_.File("host").c_str()) {
  NameDataSource(kDataSource);
  AddDataSource(kDataSource, schema);
}

void PermissionWorld::AddDataSource(const std::string& dsn, Schema schema) {
  auto store = server_ ? std::make_unique<qirra::db::testing::BackendStore>(*server_, dir_.path())
                       : std::make_unique<qirra::db::testing::BackendStore>(backend_, dir_.path());
  // A failed assertion returns from this function only: the source is not recorded, and the caller
  // carries on.
  ASSERT_EQ(store->problem(), "") << "the data source " << dsn << " has no storage";
  sources_.push_back(Source{dsn, 0, std::move(store)});
  WriteRegistry();
  CreateSchema(dsn, schema);
}

const qirra::db::testing::BackendStore& PermissionWorld::store(const std::string& dsn) const {
  for (const Source& source : sources_)
    if (source.dsn == dsn) return *source.store;
  // This marks the test as failed without ending it, so a reference must still be returned.
  ADD_FAILURE() << "no data source " << dsn;
  return *sources_.front().store;
}

void PermissionWorld::SetKind(const std::string& dsn, int kind) {
  for (Source& source : sources_)
    if (source.dsn == dsn) source.kind = kind;
  WriteRegistry();
}

void PermissionWorld::SignalChanges(const std::string& dsn) {
  for (Source& source : sources_)
    if (source.dsn == dsn) source.signalChanges = true;
  WriteRegistry();
  // Asks for the full schema, so a source made as kDirectoryOnly gets FUN_PERMISSIONS here as
  // well.
  CreateSchema(dsn, Schema::kFull);
}

// Replaces the whole file, so an entry that a test wrote by hand is lost at the next call. After
// SetKind("perm", 3), the section of perm ends with "kind = 3"; a kind of 0 writes no such line.
void PermissionWorld::WriteRegistry() {
  std::string text;
  for (const Source& source : sources_) {
    text += "[" + source.dsn + "]\n" + source.store->Section(source.dsn + ".db");
    if (source.kind != 0) text += "kind = " + std::to_string(source.kind) + "\n";
    if (source.signalChanges) text += "changes = notify\n";
  }
  dir_.Write("datasources.ini", text);
}

void PermissionWorld::NameDataSource(std::string_view dsn) {
  std::string text =
      std::string("[") + kSection + "]\r\n" + kKey + " = " + std::string(dsn) + "\r\n";
  dir_.Write(kSettings, text);
}

void PermissionWorld::RemoveSettings() { std::remove(dir_.File(kSettings).c_str()); }

void PermissionWorld::CreateSchema(const std::string& dsn, Schema schema) {
  if (schema == Schema::kFull) {
    // The 6 and 2 are the lengths of kColumns and kUnique and must change with them.
    ASSERT_EQ(_AdoCreateTextTable(dsn.c_str(), "FUN_PERMISSIONS", kColumns, 6, kUnique, 2), 1);
  }
  BoundDirectory directory(dsn.c_str());
  ASSERT_EQ(_wkCreateSchema(directory.get()), 1);
}

bool PermissionWorld::AddRow(const PermissionRow& row, const std::string& dsn) {
  CWorkArea* area = _AdoOpenFileArea(dsn.c_str(), "FUN_PERMISSIONS");
  int written = 0;
  if (_AdoIsOpenArea(area) != 0) {
    _AdoAddNewRcd(area);
    _AdoSetField(area, "PLUGINID", CString(std::string_view(row.pluginId)));
    _AdoSetField(area, "PLUGINNAME", CString(std::string_view(row.pluginName)));
    _AdoSetField(area, "PLUGINDES", CString(std::string_view(row.pluginDescription)));
    _AdoSetField(area, "MENUID", CString(std::string_view(row.menuId)));
    _AdoSetField(area, "MENUNAME", CString(std::string_view(row.menuName)));
    _AdoSetField(area, "WORKFLOWID", CString(std::string_view(row.workflowId)));
    written = _AdoWriteRcd(area);
  }
  _AdoCloseArea(area);
  return written != 0;
}

std::string PermissionWorld::AddGroup(std::string_view name, std::string_view workflowId, int level,
                                      const std::string& parentCode, const std::string& dsn) {
  BoundDirectory directory(dsn.c_str());
  char code[80] = {};
  if (_wkGenerateMaxCode(directory.get(), parentCode.c_str(), code, sizeof code) == 0) return "";
  // Zeroed first, so that fields not set below hold no stray bytes.
  GroupInfo record;
  std::memset(&record, 0, sizeof record);
  Put(record.name, name);
  Put(record.code, code);
  Put(record.workflowId, workflowId);
  record.level = static_cast<std::int16_t>(level);
  record.groupType = 3;
  if (_wkAddGroupInfo(directory.get(), &record) == 0) return "";
  return code;
}

bool PermissionWorld::Grant(AFX_LONG userId, const std::string& code, const std::string& dsn) {
  BoundDirectory directory(dsn.c_str());
  // Only a result of exactly 1 counts as success.
  return _wkAddUserToGroup(directory.get(), userId, code.c_str()) == 1;
}

bool PermissionWorld::Revoke(AFX_LONG userId, const std::string& code, const std::string& dsn) {
  BoundDirectory directory(dsn.c_str());
  return _wkRemoveUserFromGroup(directory.get(), userId, code.c_str()) == 1;
}

}  // namespace zandrik::testing
