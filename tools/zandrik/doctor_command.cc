// zandrik doctor

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bindings/table_handle.h"
#include "catalogue_location.h"
#include "cli_error.h"
#include "command.h"
#include "config_location.h"
#include "directory_access.h"
#include "function_tree.h"
#include "model/permission_table.h"
#include "qirra/ado.h"
#include "qirra/os.h"
#include "setup_check.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

void Line(const char* label, const std::string& value) {
  std::printf("%-15s%s\n", label, value.c_str());
}

std::string Found(bool found) { return found ? "found" : "missing"; }

long CountRows(const std::string& dsn) {
  TableHandle table = TableHandle::Open(dsn.c_str(), kPermissionTable);
  long rows = 0;
  table.Select("");
  while (!table.IsEof()) {
    ++rows;
    _AdoMoveNext(table.get());
  }
  return rows;
}

std::string DirectorySummary(const std::string& dsn) {
  Directory directory = BindAdminDirectory(dsn.c_str());
  std::size_t groups = ReadAllGroups(directory.get()).size();
  std::optional<GroupInfo> root = FindRootNode(directory.get());
  std::string summary = "answers, " + std::to_string(groups) + " groups; ";
  if (root)
    return summary + "function tree root " + NameOf(*root) + " (code " + CodeOf(*root) + ")";
  return summary + "no function tree yet (zandrik register makes one)";
}

int RunDoctor() {
  SetupFindings f = InspectSetup(SetupDepth::kDiagnosis);

  Line("settings file:", f.settingsPath + " (" + Found(f.settingsFound) + "; looked for in " +
                             ConfigDirOrigin() + ")");
  Line("data sources:", f.registryPath + " (" + Found(f.registryFound) + ")");
  if (f.dsn) Line("data source:", ShownName(*f.dsn));
  if (f.source) {
    Line("kind:", std::to_string(f.kind) + " (" + KindMeaning(f.kind) + ")");
    if (f.source->driver == qirra::db::Driver::kSqlite) {
      Line("database:", "SQLite " + f.source->path + " (" + Found(f.databaseFound) + ")");
    } else {
      // The connection text stays in datasources.ini; a password is never in it or shown.
      Line("database:",
           "PostgreSQL, login " +
               (f.source->login.empty()
                    ? "(none: libpq connects as the system user unless conninfo names one)"
                    : f.source->login) +
               (f.databaseFound ? " (answers)" : " (does not answer)"));
    }
  }
  if (f.tableAnswers) {
    Line("table:", std::string(kPermissionTable) +
                       (*f.tableAnswers ? " answers, " + std::to_string(CountRows(*f.dsn)) + " rows"
                                        : " missing"));
  }
  if (f.directoryAnswers) {
    Line("directory:", *f.directoryAnswers ? DirectorySummary(*f.dsn) : "tables missing");
    if (f.permissionsOff()) Line("", "(not used by the library under kind 3)");
  }
  std::error_code ec;
  std::string catalogue = CatalogueFile(std::filesystem::current_path(ec).string());
  bool catalogueFound = qirra::os::RegularFileIdentity(catalogue).has_value();
  Line("catalogue:", catalogue + " (" + Found(catalogueFound) +
                         "), read by 'zandrik register'; a host's is XMLS/FUN_LIST.XML beside "
                         "its executable");

  std::fflush(stdout);
  for (const std::string& problem : f.problems) PrintMessage(problem);
  if (!f.ok()) return kExitSetup;
  std::printf("the setup works\n");
  return kExitDone;
}

}  // namespace

void AddDoctorCommand(CLI::App& app, CommandAction& chosen) {
  CLI::App* command = app.add_subcommand(
      "doctor", "Show where the settings and the data source were found, and what does not work");
  command->footer(
      "Follows the library's path: qirraconfig.ini, its data-source name (in brackets, so blanks\n"
      "show), datasources.ini, the data source and its kind, the database, FUN_PERMISSIONS and\n"
      "the group directory's tables. Each problem is one line on stderr with its fix.\n"
      "Exit status 3 when there is one. Nothing is written and no password is shown.");
  command->callback([&chosen] { chosen = [] { return RunDoctor(); }; });
}

}  // namespace zandrik::cli
