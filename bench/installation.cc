/*
 * Builds the throwaway directory of settings files, databases and catalogue that the benchmarked
 * library reads, and fills its databases. The one Installation keeps the data sources in sources_
 * and rewrites the whole registry from it when one is added. Use() picks the data source for
 * library calls that take no name, so registration and node writing call it first, while table
 * creation and grants name theirs directly. Cleanups run from RunCleanups, or from the destructor
 * if still pending.
 */
#include "installation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bindings/directory_binding.h"
#include "qirra/ado.h"
#include "qirra/cstring.h"
#include "qirra/db.h"
#include "qirra/module.h"
#include "qirra/os.h"
#include "qirra/wk.h"
#include "zandrik.h"

namespace zandrik::bench {
namespace {

// [数据源] 名称 = ..., in code page 936.
constexpr char kSettingsSection[] = "\xCA\xFD\xBE\xDD\xD4\xB4";
constexpr char kSettingsKey[] = "\xC3\xFB\xB3\xC6";

const char* const kColumns[] = {"PLUGINID", "PLUGINNAME", "PLUGINDES",
                                "MENUID",   "MENUNAME",   "WORKFLOWID"};
// One row per plug-in name and menu id together: the same menu id may recur under another plug-in.
const char* const kUnique[] = {"PLUGINNAME", "MENUID"};

constexpr std::time_t kSettledAge = 60;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path);
}

// A directory handle bound to `dsn`; a benchmark's data set cannot be made without one.
class Directory : public BoundDirectory {
 public:
  explicit Directory(const std::string& dsn) : BoundDirectory(dsn.c_str()) {
    if (binding() != Binding::kBound) Fail("cannot bind a directory handle to " + dsn);
  }
};

}  // namespace

namespace {
// Lets RunCleanups see whether an installation exists without calling Get(), which would make one.
Installation* made = nullptr;
}  // namespace

void Installation::RunCleanups() {
  if (made == nullptr) return;
  std::vector<std::function<void()>> cleanups;
  // Emptying the member first keeps the destructor from running the same cleanups again, and a
  // cleanup that calls AtExit cannot disturb the loop.
  cleanups.swap(made->cleanups_);
  for (const std::function<void()>& cleanup : cleanups) cleanup();
}

void Fail(const std::string& what) { throw std::runtime_error("zandrik_bench: " + what); }

Installation& Installation::Get() {
  static Installation installation;
  return installation;
}

Installation::Installation() {
  dir_ = qirra::os::MakeTempFolder("zandrik-bench-");
  made = this;
  if (dir_.empty()) Fail("cannot make a temporary directory");
  qirra::os::SetEnv("QIRRA_CONFIG_DIR", dir_.c_str());
  WriteSettingsFile("datasources.ini", "");
  Use("");
}

Installation::~Installation() {
  qirra::db::DropIdleConnections();
  // Cleanups run while the directory still exists.
  for (const std::function<void()>& cleanup : cleanups_) cleanup();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string Installation::DatabasePath(const std::string& dsn) const {
  return dir_ + "/" + dsn + ".db";
}

void Installation::WriteSettingsFile(const std::string& name, const std::string& text) const {
  std::string path = dir_ + "/" + name;
  std::string fresh = path + ".new";
  // The file is written and dated under another name, so a reader finds either the old text or the
  // complete new one, its time already set back.
  WriteFile(fresh, text);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec settled[2] = {now, now};
  settled[0].tv_sec -= kSettledAge;
  settled[1].tv_sec -= kSettledAge;
  if (utimensat(AT_FDCWD, fresh.c_str(), settled, 0) != 0) Fail("cannot date " + fresh);
  if (std::rename(fresh.c_str(), path.c_str()) != 0) Fail("cannot replace " + path);
}

void Installation::CreateDataSource(const std::string& dsn) {
  bool known = false;
  for (const auto& [source, section] : sources_) known = known || source == dsn;
  if (known) {
    // A pooled connection would go on using the removed file. The -wal and -shm files go too,
    // since they belong to the old database.
    qirra::db::DropIdleConnections();
    for (const char* suffix : {"", "-wal", "-shm"})
      std::remove((DatabasePath(dsn) + suffix).c_str());
  } else {
    AddSection(dsn, "driver = sqlite\npath = " + dsn + ".db\n");
  }
  CreateTables(dsn);
}

void Installation::AddDataSource(const std::string& dsn, const std::string& lines) {
  AddSection(dsn, lines);
  CreateTables(dsn);
}

void Installation::AtExit(std::function<void()> cleanup) {
  cleanups_.push_back(std::move(cleanup));
}

void Installation::AddSection(const std::string& dsn, const std::string& lines) {
  sources_.emplace_back(dsn, lines);
  std::string registry;
  // Sections are joined as they stand, so the lines must end with a newline or the next [name]
  // would run on from the last key.
  for (const auto& [source, section] : sources_) registry += "[" + source + "]\n" + section;
  WriteSettingsFile("datasources.ini", registry);
}

void Installation::CreateTables(const std::string& dsn) {
  // The 6 and the 2 are the lengths of kColumns and kUnique and must change with them.
  if (_AdoCreateTextTable(dsn.c_str(), "FUN_PERMISSIONS", kColumns, 6, kUnique, 2) != 1)
    Fail("cannot create FUN_PERMISSIONS in " + dsn);
  Directory directory(dsn);
  if (_wkCreateSchema(directory.get()) != 1) Fail("cannot create the directory in " + dsn);
}

void Installation::Use(const std::string& dsn) {
  WriteSettingsFile("qirraconfig.ini", std::string("[") + kSettingsSection + "]\r\n" +
                                           kSettingsKey + " = " + dsn + "\r\n");
}

void Installation::WriteCatalogue(const CatalogueShape& shape) {
  WriteFile(dir_ + "/XMLS/FUN_LIST.XML", CatalogueXml(shape));
}

void Installation::EnterAsHost() const { AfxSetThreadModuleFileName((dir_ + "/host").c_str()); }

void RegisterThroughLibrary(const std::string& dsn, const CatalogueShape& shape) {
  Installation& installation = Installation::Get();
  // _ZandrikInit takes no arguments: the data source, the catalogue and the thread's module file
  // name must be in place before it.
  installation.Use(dsn);
  installation.WriteCatalogue(shape);
  installation.EnterAsHost();
  _ZandrikInit();
}

void GrantFunctions(const std::string& dsn, AFX_LONG userId,
                    const std::vector<std::int32_t>& functionNumbers) {
  Directory directory(dsn);
  for (std::int32_t number : functionNumbers) {
    GroupInfo record;
    std::memset(&record, 0, sizeof record);
    // The number's text finds the node, whose code then names the group to join. A failure throws
    // and leaves the grants already made in place.
    std::string key = std::to_string(number);
    if (_wkGetGroupInfo(directory.get(), WK_BY_WORKFLOWID, key.c_str(), 0, &record) <= 0)
      Fail("no menu node for " + key + " in " + dsn);
    if (_wkAddUserToGroup(directory.get(), userId, record.code) != 1)
      Fail("cannot grant " + key + " in " + dsn);
  }
}

void AddMenuNodes(const std::string& dsn, const std::vector<std::int32_t>& functionNumbers) {
  Installation::Get().Use(dsn);
  CGroupUserObj* directory = _ZandrikInitGruObj();
  if (directory == nullptr) Fail("no directory handle for " + dsn);
  CString root = _ZandrikAddFunRoot(directory);
  for (std::int32_t number : functionNumbers) {
    // Each call gets its own copy of the root code, so whatever it does to the argument, the next
    // node starts from the root again.
    CString code = root;
    _ZandrikAddFuntion(directory, 4, "", "", "Menu", CString(std::to_string(number)), code);
  }
  _wkDeleteGroupUserObj(directory);
}

}  // namespace zandrik::bench
