/*
 * Finds out how far the data-source setup works and records it in one SetupFindings. InspectSetup
 * settles the name, from --dsn or the settings file, looks it up in the registry and hands over to
 * InspectDatabase. Up to the table checks a failing step adds a problem and returns, so the first
 * problem is the earliest broken step; RequireSetup throws that one. At kReading the page check of
 * an SQLite file may be skipped, which g_pagesUnchecked remembers for the rest of the process.
 * RequireSoundReads, called after the reads, then inspects again at kComplete if SQLite met a
 * fault.
 */
#include "setup_check.h"

#include <array>
#include <filesystem>
#include <memory>

#include "bindings/table_handle.h"
#include "cli_error.h"
#include "config/data_source.h"
#include "config_location.h"
#include "model/permission_table.h"
#include "qirra/ini.h"
#include "qirra/os.h"
#include "qirra/wk_tables.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

// An SQLite file was taken at kReading, its pages not checked.
bool g_pagesUnchecked = false;

bool FileExists(const std::string& path) {
  return !path.empty() && qirra::os::RegularFileIdentity(path).has_value();
}

// A settings file that holds the section name 数据源 in UTF-8 and starts with no byte-order
// mark: what vim, nano and VS Code save by default, which the settings reader takes for code
// page 936 bytes.
bool SavedAsUtf8WithoutMark(const std::string& path) {
  std::string bytes;
  // The read is capped at 1 MiB. A failed read answers false, so InspectSetup falls back to its
  // general message that the file names no data source.
  if (!qirra::os::ReadFile(path, bytes, {.maxBytes = 1 << 20}).ok()) return false;
  constexpr char kSectionInUtf8[] = "\xE6\x95\xB0\xE6\x8D\xAE\xE6\xBA\x90";  // 数据源
  return !bytes.starts_with("\xEF\xBB\xBF") && bytes.find(kSectionInUtf8) != std::string::npos;
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports failures without throwing; a folder that cannot be examined
  // therefore counts as absent.
  return std::filesystem::is_directory(os::FsPath(path), ec);
}

bool IsBlank(const std::string& text) {
  for (char c : text)
    if (c != ' ' && c != '\t') return false;
  // Empty text is blank too, but InspectSetup deals with an empty name first, so there a blank
  // name has at least one space or tab.
  return true;
}

bool TableOpens(const std::string& dsn, const char* table) {
  // The handle is a temporary that is destroyed at the end of this statement, so only the answer
  // outlives the look.
  return TableHandle::Open(dsn.c_str(), table).IsOpen();
}

// The directory's tables are the directory's, not the data-access library's (which opens only
// tables that it can address rows of), so they are looked up on a connection of their own.
bool DirectoryTablesPresent(const qirra::db::DataSource& source) {
  std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(source);
  // No usable credentials or no connection gives the same answer as a missing table: false.
  if (!credentials) return false;
  qirra::db::Lease connection = qirra::db::Acquire(source, *credentials);
  if (!connection) return false;
  // A table without columns is taken as absent, and the first such table settles the answer.
  for (const qirra::wk::TableShape& table : qirra::wk::kDirectoryTables)
    if (connection->TableColumns(table.name).empty()) return false;
  return true;
}

// The sections of the registry, for a message that says which names there are.
std::string SectionList(const std::string& registryPath) {
  std::shared_ptr<const qirra::ini::Document> registry = qirra::ini::Load(registryPath);
  std::string list;
  if (!registry) return list;
  for (const qirra::ini::Section& section : registry->Sections()) {
    // A section without a name cannot be offered as a data source to choose.
    if (section.name.empty()) continue;
    // The separator goes before every name but the first: sections a and b give "[a], [b]".
    list += list.empty() ? "" : ", ";
    list += ShownName(section.name);
  }
  return list;
}

void AddProblem(SetupFindings& f, std::string cause, const char* joint, std::string fix) {
  // The line is put together before the moves below, which leave `cause` and `fix` unspecified.
  // Cause "X", joint ": " and fix "Y" give "X: Y".
  std::string message = cause + joint + fix;
  f.problems.push_back({std::move(cause), std::move(fix), std::move(message)});
}

void AddUnknownSourceProblem(SetupFindings& f) {
  std::shared_ptr<const qirra::ini::Document> registry = qirra::ini::Load(f.registryPath);
  // FindDataSource found nothing usable, yet the section may exist. In that case advice to add it
  // would mislead, so the section's own fault is told instead.
  if (registry && registry->FindSection(*f.dsn) != nullptr) {
    // The registry's words hold both what is wrong and what to write instead.
    std::string problem = qirra::db::DataSourceProblem(*f.dsn);
    std::string cause = "section " + ShownName(*f.dsn) + " of " + os::ShownPath(f.registryPath) +
                        " does not describe a usable data source";
    f.problems.push_back({cause, problem, cause + ": " + problem});
    return;
  }
  // With sections a and b in the registry the fix ends "or name one of [a], [b] instead"; with
  // none it ends "to it", as there is nothing to choose from.
  std::string known = SectionList(f.registryPath);
  AddProblem(f,
             "data source " + ShownName(*f.dsn) + ", " + f.dsnOrigin + ", is not in " +
                 os::ShownPath(f.registryPath),
             ": ",
             "add a section " + ShownName(*f.dsn) +
                 (known.empty() ? std::string(" to it") : " or name one of " + known + " instead"));
}

// No settings file: where it was looked for, and the fix that fits how that folder was chosen
// (a folder that --config-dir or $QIRRA_CONFIG_DIR names may not exist at all).
void AddSettingsMissingProblem(SetupFindings& f) {
  const std::string origin = ConfigDirOrigin();
  const std::string folder = ConfigDir();
  const std::string shownFolder = os::ShownPath(folder);
  const bool fromOption = ConfigDirGiven();
  // A named folder that does not exist gets its own message, because the fault is then the name of
  // the folder and not just a missing file in it. Without --config-dir the name is put down to
  // $QIRRA_CONFIG_DIR. The suggested command repeats --config-dir when it was given, so that setup
  // works on the same folder.
  if (ConfigDirNamed() && !FolderExists(folder)) {
    AddProblem(f,
               "the folder " + shownFolder +
                   (fromOption ? " given with --config-dir" : ", named by $QIRRA_CONFIG_DIR,") +
                   " does not exist",
               ": ",
               (fromOption ? "give --config-dir the folder that holds qirraconfig.ini"
                           : "set $QIRRA_CONFIG_DIR to the folder that holds qirraconfig.ini") +
                   std::string(", or run 'zandrik ") +
                   (fromOption ? "--config-dir " + os::QuotedPath(folder) + " " : std::string()) +
                   "setup --sqlite FILE' to set up there (setup creates the folder)");
    return;
  }
  AddProblem(f,
             "no settings file: " + os::ShownPath(f.settingsPath) +
                 " does not exist (looked for in " +
                 (fromOption ? "the folder given with --config-dir" : origin) + ")",
             "; ",
             fromOption ? "run 'zandrik --config-dir " + os::QuotedPath(folder) +
                              " setup --sqlite FILE' to set up there, or give --config-dir the "
                              "folder that holds qirraconfig.ini"
                        : "run 'zandrik setup --sqlite FILE', or give --config-dir DIR for the "
                          "folder that holds qirraconfig.ini");
}

// The line for a fault of the database file: what is wrong, SQLite's reason, and the fix.
DatabaseFault DescribeFault(const SetupFindings& f, const qirra::db::SqliteDiagnosis& found) {
  using qirra::db::SqliteFault;
  // Both f.source and f.dsn must be set before this is called; they are dereferenced unchecked,
  // here and for the name below.
  const std::string& path = f.source->path;
  const std::string file =
      "the database file " + os::ShownPath(path) + " of data source " + ShownName(*f.dsn);
  // The two "missing" cases leave this part out. InspectDatabase describes a missing file with an
  // empty reason, which would otherwise print as "(SQLite: )".
  const std::string why = " (SQLite: " + found.reason + ")";
  const std::string anew =
      "restore it from a backup ('zandrik restore FILE', FILE made by 'zandrik backup'), or move "
      "it aside (" +
      os::MoveCommand(path, path + ".broken") +
      ") and run 'zandrik init-db' and 'zandrik register' to start anew, without the grants";
  DatabaseFault fault;
  fault.reason = found.reason;
  // Each message has to end in ": " followed by fault.fix exactly, since NoteFault cuts that
  // ending off to get the cause. A new case must keep to this form.
  switch (found.fault) {
    case SqliteFault::kFolderMissing: {
      std::string folder = qirra::os::FolderOf(path);
      fault.kind = "folder missing";
      fault.fix = "create it (" + os::MakeFolderCommand(folder) +
                  ") and run 'zandrik init-db', or correct the path in " +
                  os::ShownPath(f.registryPath);
      fault.message =
          "the folder " + os::ShownPath(folder) + " of " + file + " is missing: " + fault.fix;
      return fault;
    }
    case SqliteFault::kFileMissing:
      fault.kind = "file missing";
      fault.fix = "run 'zandrik init-db' to create it, or correct its path in " +
                  os::ShownPath(f.registryPath);
      fault.message = file + " is missing: " + fault.fix;
      return fault;
    case SqliteFault::kNotADatabase:
      fault.kind = "not a database";
      fault.fix = anew;
      fault.message = file + " is not a database" + why + ": " + fault.fix;
      return fault;
    case SqliteFault::kCorrupted:
      fault.kind = "corrupted";
      fault.fix = anew;
      fault.message = file + " is corrupted" + why + ": " + fault.fix;
      return fault;
    case SqliteFault::kReadOnly:
      fault.kind = "read-only";
      fault.fix =
          "give the user who runs the hosts and zandrik write access to it and to its "
          "folder " +
          os::ShownPath(qirra::os::FolderOf(path)) + " (SQLite writes its log beside it), " +
          "or set read_only = yes in its section of " + os::ShownPath(f.registryPath) +
          " if it is meant to be read only";
      fault.message = file + " cannot be written" + why + ": " + fault.fix;
      return fault;
    case SqliteFault::kBusy:
      fault.kind = "busy";
      fault.fix = "let the registration or host that is writing it finish, then run " +
                  std::string("'zandrik doctor' again");
      fault.message = file + " is locked by another connection" + why + ": " + fault.fix;
      return fault;
    // SqliteDatabaseFault filters kNone out before it calls here, so the general text below is in
    // practice for kCannotOpen.
    case SqliteFault::kCannotOpen:
    case SqliteFault::kNone:
      break;
  }
  fault.kind = "cannot open";
  fault.fix =
      "give the user who runs the hosts and zandrik read and write access to it and "
      "to its folder";
  fault.message = file + " cannot be opened" + why + ": " + fault.fix;
  return fault;
}

void NoteFault(SetupFindings& f, DatabaseFault fault) {
  // Every fault's line is what is wrong, ": ", and its fix.
  std::string cause = fault.message;
  // The 2 is the length of ": ". For "a is busy: run it" with the fix "run it", 17 - 6 - 2 = 9
  // characters remain: "a is busy".
  if (cause.ends_with(": " + fault.fix)) cause.resize(cause.size() - fault.fix.size() - 2);
  // The fix and message are copied here, not moved, because the whole fault is still needed for
  // f.databaseFault on the next line.
  f.problems.push_back({std::move(cause), fault.fix, fault.message});
  f.databaseFault = std::move(fault);
}

// Needs f.dsn and f.source set, which InspectSetup makes sure of by returning early otherwise. Any
// fault of the file or the connection returns before the tables are tried, as their absence would
// then say nothing.
void InspectDatabase(SetupFindings& f, SetupDepth depth) {
  const std::string& dsn = *f.dsn;
  // Must be taken before anything below adds a problem: RequireSetup uses it to leave database
  // problems out when permissions are off.
  f.problemsBeforeDatabase = f.problems.size();
  if (f.source->driver == qirra::db::Driver::kSqlite) {
    f.databaseFound = FileExists(f.source->path);
    if (!f.databaseFound) {
      // SqliteDatabaseFault gives nothing for a file that is merely missing, so a result here is a
      // more telling fault, such as a missing folder. Without one, the missing file is described
      // directly.
      std::optional<DatabaseFault> folder = SqliteDatabaseFault(f, false);
      NoteFault(f, folder ? *folder : DescribeFault(f, {qirra::db::SqliteFault::kFileMissing, {}}));
      return;
    }
    if (depth == SetupDepth::kDataSource) return;
    // Only a diagnosis tries a write, and not on a source marked read-only, where a refused write
    // would be reported as a fault though it is intended.
    bool probe = depth == SetupDepth::kDiagnosis && !f.source->readOnly;
    // Pages go unchecked in just one case: kReading while SQLite's faults are being watched. If
    // they cannot be watched, a damaged page would go unnoticed later, so the check is made now.
    bool pages = depth != SetupDepth::kReading || !qirra::db::SqliteFaultsWatched();
    if (!pages) g_pagesUnchecked = true;
    if (std::optional<DatabaseFault> fault = SqliteDatabaseFault(f, probe, pages)) {
      NoteFault(f, std::move(*fault));
      return;
    }
  } else {
    std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(*f.source);
    if (!credentials) {
      AddProblem(
          f,
          "the password file " + f.source->passwordFile + " of data source " + ShownName(dsn) +
              " cannot be used: " + qirra::db::PasswordFileProblem(*f.source),
          "; ", "it must be a file readable by its owner only, as libpq demands of ~/.pgpass");
      return;
    }
    qirra::db::Endpoint reached;
    // An empty string means that the connection opened; `reached` is kept in the findings only
    // then.
    std::string problem = qirra::db::ConnectionProblem(*f.source, *credentials, &reached);
    f.databaseFound = problem.empty();
    if (f.databaseFound) f.reached = reached;
    // The fix is chosen by the opening words of the text from ConnectionProblem, so these prefixes
    // must match its wording. A text that matches none gets the general advice about conninfo and
    // login.
    if (!f.databaseFound) {
      // A refused or missing password is told with its own fix: the password file.
      const bool password = problem.starts_with("the password");
      std::string cause =
          "data source " + ShownName(dsn) + " cannot be reached: " + OneLine(problem);
      if (password) {
        // The message is the cause alone here; the fix is found only in its own field.
        f.problems.push_back({cause, "correct the password file or the login", cause});
      } else if (problem.starts_with("the server's certificate")) {
        AddProblem(f, cause, "; ",
                   "give sslrootcert in its conninfo in " + os::ShownPath(f.registryPath) +
                       " the certificate of the authority that signed the server's");
      } else if (problem.starts_with("the server has no free connection slots")) {
        AddProblem(f, cause, "; ",
                   "end idle sessions on the server, shorten the data source's idle_timeout "
                   "or raise the server's max_connections (README: sizing the server)");
      } else {
        AddProblem(f, cause, "; ",
                   "check its conninfo and login in " + os::ShownPath(f.registryPath) +
                       ", and the server");
      }
      return;
    }
  }
  if (depth == SetupDepth::kDataSource) return;

  const std::string where = f.source->driver == qirra::db::Driver::kSqlite
                                ? f.source->path
                                : "data source " + ShownName(dsn);
  // A missing permission table does not return, so one run can report both it and missing
  // directory tables.
  f.tableAnswers = TableOpens(dsn, kPermissionTable);
  if (!*f.tableAnswers) {
    AddProblem(f, std::string("table ") + kPermissionTable + " is missing in " + where, ": ",
               "run 'zandrik init-db' to create it");
  }
  f.directoryAnswers = true;
  f.directoryAnswers = DirectoryTablesPresent(*f.source);
  if (!*f.directoryAnswers) {
    AddProblem(f, "the group directory's tables are missing in " + where, ": ",
               "run 'zandrik init-db' to create them");
  }
}

}  // namespace

std::optional<DatabaseFault> SqliteDatabaseFault(const SetupFindings& f, bool writeProbe,
                                                 bool checkPages) {
  qirra::db::SqliteDiagnosis found =
      qirra::db::DiagnoseSqlite(f.source->path, writeProbe, checkPages);
  // A missing file gives no fault, so a caller that needs the file must test for it separately, as
  // InspectDatabase does with FileExists.
  if (found.fault == qirra::db::SqliteFault::kNone ||
      found.fault == qirra::db::SqliteFault::kFileMissing)
    return std::nullopt;
  return DescribeFault(f, found);
}

void RequireSoundReads() {
  // Both conditions are needed: a fault met after a full page check, or unchecked pages without a
  // fault, is no reason to inspect again.
  if (!g_pagesUnchecked || !qirra::db::SqliteFaultMet()) return;
  // At kComplete the pages are checked, so this call normally throws the precise fault itself. It
  // can also return, for instance when the second look finds nothing or permissions are off; the
  // general error below then still stops the command. A return implies that a source was found, so
  // f.dsn is set.
  SetupFindings f = RequireSetup(SetupDepth::kComplete);
  throw SetupError("the database file of data source " + ShownName(*f.dsn) +
                   " could not be read: run 'zandrik doctor'");
}

// Without a name the answer is false, and the test also guards the dereference.
bool SetupFindings::permissionsOff() const { return dsn && PermissionsOff(dsn->c_str()); }

std::string ShownName(const std::string& dsn) {
  // Appended rather than "[" + ..., which GCC 12 mistakes for an overlapping copy (-Wrestrict).
  std::string shown = "[";
  shown += ToTerminal(dsn);
  shown += ']';
  return shown;
}

std::string KindMeaning(int kind) {
  switch (kind) {
    case 0:
      return "unknown data source";
    case 3:
      return "permissions are not enforced: every check answers allowed, registration writes "
             "nothing and no directory is opened";
    // Every kind other than 0 and 3 is described as enforcing.
    default:
      return "permissions are enforced";
  }
}

SetupFindings InspectSetup(SetupDepth depth) {
  SetupFindings f;
  f.settingsPath = SettingsFilePath();
  f.settingsFound = FileExists(f.settingsPath);
  // The registry is looked for before the name is settled, so registryFound is right even when a
  // missing settings file ends the inspection below.
  f.registryPath = RegistryFilePath();
  f.registryFound = FileExists(f.registryPath);

  if (const char* chosen = DataSourceNameOverride()) {
    // --dsn: the settings file is neither needed nor read for the name.
    f.dsn = std::string(chosen);
    f.dsnOrigin = "given by --dsn";
    f.dsnGiven = true;
  } else if (!f.settingsFound) {
    AddSettingsMissingProblem(f);
    return f;
  }
  if (!f.dsn) {
    CString name = ReadDataSourceName();
    f.dsn = std::string(name.View());
    f.dsnOrigin = "named in " + os::ShownPath(f.settingsPath);
  }
  // Tested only once the name came back empty, so a file that reads well is not blamed for its
  // encoding. It has to come before the general case below, which would tell the user to write a
  // section that is already there.
  if (f.dsn->empty() && SavedAsUtf8WithoutMark(f.settingsPath)) {
    AddProblem(f,
               os::ShownPath(f.settingsPath) +
                   " is saved as UTF-8 without a byte-order mark, so it is read " +
                   "as code page 936 and its [数据源] is not found",
               ": ", "save it as GBK (code page 936), or as UTF-8 with a BOM");
    return f;
  }
  if (f.dsn->empty()) {
    AddProblem(f, os::ShownPath(f.settingsPath) + " names no data source", ": ",
               "write the section [数据源] with 名称 = NAME, NAME a section of datasources.ini "
               "(zandrik setup writes both)");
    return f;
  }
  if (IsBlank(*f.dsn)) {
    AddProblem(f,
               "the data-source name in " + os::ShownPath(f.settingsPath) + " is blank " +
                   ShownName(*f.dsn),
               ": ", "write the name of a section of datasources.ini as the value of 名称");
    return f;
  }
  // Asked before the registry is tested, so the findings carry a kind even when the inspection
  // ends at a missing registry.
  f.kind = DataSourceKind(f.dsn->c_str());
  if (!f.registryFound) {
    AddProblem(f, "no data-source registry: " + os::ShownPath(f.registryPath) + " does not exist",
               "; ",
               "run 'zandrik setup --sqlite FILE --dsn NAME', or write a section " +
                   ShownName(*f.dsn) + " with driver and path there");
    return f;
  }
  f.source = qirra::db::FindDataSource(*f.dsn);
  if (!f.source) {
    AddUnknownSourceProblem(f);
    return f;
  }
  InspectDatabase(f, depth);
  return f;
}

SetupFindings RequireSetup(SetupDepth depth) {
  SetupFindings f = InspectSetup(depth);
  // Once f.source is set, InspectDatabase has run and its count is valid. With permissions off, a
  // missing database file gives one problem but a count of 0, so nothing is thrown. A name that
  // the registry lacks leaves f.source empty, so !ok() decides and it throws.
  bool counts = f.source && f.permissionsOff() ? f.problemsBeforeDatabase > 0 : !f.ok();
  // front() is valid because either condition implies at least one problem, and it is the earliest
  // one found.
  if (counts) throw SetupError(f.problems.front().message);
  return f;
}

}  // namespace zandrik::cli
