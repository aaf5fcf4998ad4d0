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
  kComplete,    // also the database file's soundness, the permission table and the
                // directory's tables
  kReading,     // as kComplete, but an SQLite file's pages are not checked ahead, which reads
                // all of the file: for a command that only reads and calls RequireSoundReads
                // before it answers (kComplete when SQLite's faults cannot be watched)
  kDiagnosis,   // also whether the database can be written (a write that is rolled back)
};

// What is wrong with a data source's SQLite database file, for a person and for --json alike.
struct DatabaseFault {
  std::string kind;     // "folder missing", "not a database", "corrupted", "read-only", ...
  std::string reason;   // SQLite's own words (or the system's)
  std::string fix;      // what to do, with the commands to run
  std::string message;  // the one line that doctor prints: what is wrong, why, and the fix
};

// One thing that does not work: what is wrong, the fix that works when followed, and the one
// line that says both.
struct Problem {
  std::string cause;
  std::string fix;
  std::string message;
};

struct SetupFindings {
  std::string settingsPath;
  bool settingsFound = false;
  // The data-source name as the library reads it (code page 936), once the settings file is
  // found.
  std::optional<std::string> dsn;
  // Where the name came from, for messages: "named in PATH", or "given by --dsn" when the command
  // was given one (the settings file is then not read for it).
  std::string dsnOrigin;
  bool dsnGiven = false;  // by --dsn
  std::string registryPath;
  bool registryFound = false;
  std::optional<qirra::db::DataSource> source;  // the registry's entry for the name
  int kind = 0;                                 // the data-access library's kind of the name
  bool databaseFound = false;  // SQLite: the file exists; PostgreSQL: a connection opens
  // PostgreSQL: where the connection that opened was (host, port, database; no password).
  std::optional<qirra::db::Endpoint> reached;
  // SQLite: what is wrong with the database file, when something is (at kComplete the file is
  // read and checked; doctor also tries a write).
  std::optional<DatabaseFault> databaseFault;
  std::optional<bool> tableAnswers;      // FUN_PERMISSIONS opens
  std::optional<bool> directoryAnswers;  // the directory's tables are there
  std::vector<Problem> problems;
  // How many of the problems come before the database: under kind 3 the library reaches
  // neither the database nor the directory, so only these count for it.
  std::size_t problemsBeforeDatabase = 0;

  bool ok() const { return problems.empty(); }
  // Kind 3: the library enforces no permissions and keeps no function tree.
  bool permissionsOff() const;
};

SetupFindings InspectSetup(SetupDepth depth);

// What is wrong with the SQLite database file of `f`'s data source, found with a look at it
// that writes nothing; `writeProbe` also tries a write and rolls it back. A missing file is no
// fault here unless its folder is missing too. For init-db, which creates a missing file.
std::optional<DatabaseFault> SqliteDatabaseFault(const SetupFindings& f, bool writeProbe,
                                                 bool checkPages = true);

// InspectSetup, throwing a setup error (exit 3) with the first problem that matters for the
// library: under kind 3 one of the settings or the registry, else any.
SetupFindings RequireSetup(SetupDepth depth);

// After a command at kReading has read, and when it fails: when SQLite met a damaged or
// unreadable file meanwhile, throws the setup error that kComplete finds for it (the line
// doctor prints), else one that sends to doctor. Nothing otherwise, and nothing after commands
// whose file was checked whole (another file, such as a backup, is theirs to tell).
void RequireSoundReads();

// A data-source name for a message: in brackets, so that blanks are visible, in UTF-8.
std::string ShownName(const std::string& dsn);

// What a data-source kind means, for people.
std::string KindMeaning(int kind);

}  // namespace zandrik::cli
