// Following the library's path to its data, step by step: the settings file, the data-source
// name in it, the data-source registry, the data source, its database, the permission table
// and the directory's tables.
//
// Each step records what it found. A step that fails adds one problem line (what is wrong and
// how to fix it, without the "zandrik: " prefix) and the steps that need it are not run; the
// table and the directory are looked at independently of each other. Nothing is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qirra/db.h"

namespace zandrik::cli {

// How far to follow the path.
enum class SetupDepth {
  kDataSource,  // up to a known data source and, for SQLite, its database file
  kComplete,    // also the permission table and the directory's tables
};

struct SetupFindings {
  std::string settingsPath;
  bool settingsFound = false;
  // The data-source name as the library reads it (code page 936), once the settings file is
  // found.
  std::optional<std::string> dsn;
  std::string registryPath;
  bool registryFound = false;
  std::optional<qirra::db::DataSource> source;  // the registry's entry for the name
  int kind = 0;                                 // the data-access library's kind of the name
  bool databaseFound = false;            // SQLite: the file exists; PostgreSQL: a connection opens
  std::optional<bool> tableAnswers;      // FUN_PERMISSIONS opens
  std::optional<bool> directoryAnswers;  // the directory's tables are there
  std::vector<std::string> problems;
  // How many of the problems come before the database: under kind 3 the library reaches
  // neither the database nor the directory, so only these count for it.
  std::size_t problemsBeforeDatabase = 0;

  bool ok() const { return problems.empty(); }
  // Kind 3: the library enforces no permissions and keeps no function tree.
  bool permissionsOff() const;
};

SetupFindings InspectSetup(SetupDepth depth);

// InspectSetup, throwing a setup error (exit 3) with the first problem that matters for the
// library: under kind 3 one of the settings or the registry, else any.
SetupFindings RequireSetup(SetupDepth depth);

// A data-source name for a message: in brackets, so that blanks are visible, in UTF-8.
std::string ShownName(const std::string& dsn);

// What a data-source kind means, for people.
std::string KindMeaning(int kind);

}  // namespace zandrik::cli
