// The benchmarks' installation: one temporary directory holding qirraconfig.ini,
// datasources.ini, an SQLite database per data source and the catalogue XMLS/FUN_LIST.XML.
// QIRRA_CONFIG_DIR points at the directory, and a thread that calls EnterAsHost() reports a
// module file name in it, so the directory is also the application directory.
//
// Settings files are replaced by rename and dated a minute back. The settings reader re-reads
// a file younger than two seconds at every call, because it cannot yet trust the file's mtime;
// a real installation's files have long settled, and a figure should not include a parse.
//
// Made at first use, on the main thread, before any benchmark thread starts; everything it
// made is removed at exit. A failure throws std::runtime_error: a benchmark without its data
// set measures nothing, and the run ends with the message.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue_shape.h"
#include "qirra/types.h"

namespace zandrik::bench {

class Installation {
 public:
  static Installation& Get();

  const std::string& dir() const { return dir_; }
  std::string DatabasePath(const std::string& dsn) const;

  // Adds `dsn` to datasources.ini with a fresh, empty database holding FUN_PERMISSIONS and the
  // directory's tables. A data source that exists is emptied: its file is replaced, and the
  // pooled connections to the old file are closed.
  void CreateDataSource(const std::string& dsn);
  // Adds `dsn` to datasources.ini with the section `lines` (its keys, a line each) and creates
  // the tables in it, as init-db does (a data source on a server, say).
  void AddDataSource(const std::string& dsn, const std::string& lines);
  // Runs `cleanup` at RunCleanups, or else when the installation goes (a schema dropped, say).
  void AtExit(std::function<void()> cleanup);
  // Runs the cleanups of the installation, when it was made. For main(), before it returns:
  // by the time static objects are destroyed, libraries that a cleanup needs (libpq's TLS)
  // may have been shut down.
  static void RunCleanups();
  // Names `dsn` in qirraconfig.ini, so that the library's next calls work on it.
  void Use(const std::string& dsn);
  // Writes the catalogue that _ZandrikInit reads.
  void WriteCatalogue(const CatalogueShape& shape);
  // The calling thread reports a module file name in dir().
  void EnterAsHost() const;

 private:
  Installation();
  ~Installation();
  void WriteSettingsFile(const std::string& name, const std::string& text) const;
  void AddSection(const std::string& dsn, const std::string& lines);
  void CreateTables(const std::string& dsn);

  std::string dir_;
  std::vector<std::pair<std::string, std::string>> sources_;  // names and section lines
  std::vector<std::function<void()>> cleanups_;
};

// Registers `shape` into `dsn` through the library: catalogue written, _ZandrikInit called.
void RegisterThroughLibrary(const std::string& dsn, const CatalogueShape& shape);

// Makes `userId` a member of the menu node of each function number (through the directory's
// administration operations). Aborts when a node is missing.
void GrantFunctions(const std::string& dsn, AFX_LONG userId,
                    const std::vector<std::int32_t>& functionNumbers);

// Adds a menu node for each function number below a root node, through the library's tree
// writer (_ZandrikAddFunRoot, _ZandrikAddFuntion), as a host that drives registration does.
void AddMenuNodes(const std::string& dsn, const std::vector<std::int32_t>& functionNumbers);

// Throws std::runtime_error with `what`.
[[noreturn]] void Fail(const std::string& what);

}  // namespace zandrik::bench
