// zandrik doctor [--json]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_location.h"
#include "cli_error.h"
#include "command.h"
#include "config_location.h"
#include "directory_access.h"
#include "json_output.h"
#include "login_privileges.h"
#include "model/permission_table.h"
#include "operation_json.h"
#include "permission_rows.h"
#include "qirra/os.h"
#include "setup_check.h"
#include "stored_tree.h"
#include "terminal_text.h"
#include "tool_os.h"
#include "trust_warnings.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

struct DoctorOptions {
  bool json = false;
};

// Pads the label to 15 columns so that the values line up: "settings file:" has 14 characters and
// gets one blank. An empty label gives 15 blanks, which sets a remark under the value of the line
// above.
void Line(const char* label, const std::string& value) {
  std::printf("%-15s%s\n", label, value.c_str());
}

std::string Found(bool found) { return found ? "found" : "missing"; }

// Visits the rows one by one to count them, so the time grows with the table. Diagnose calls it
// only after the table has answered.
long CountRows(const std::string& dsn) {
  long rows = 0;
  ForEachPermissionRow(dsn, [&](const PermissionRow&) { ++rows; });
  return rows;
}

// What the directory holds, seen through an administrator's handle.
struct DirectoryView {
  std::size_t groups = 0;
  // Empty when the directory has no function tree yet, which is reported as a state and not as a
  // problem.
  std::optional<GroupInfo> root;
};

// Binds as administrator because the library's own handle is null under kind 3, where doctor still
// reports what the directory holds. The whole group list is read just for its size, and the handle
// is deleted on return.
DirectoryView ViewDirectory(const std::string& dsn) {
  Directory directory = BindAdminDirectory(dsn.c_str());
  return {ReadAllGroups(directory.get()).size(), FindRootNode(directory.get())};
}

// An empty login is a valid setup, so the text explains who connects instead of leaving a gap. The
// JSON form gives null for the same case.
std::string LoginText(const qirra::db::DataSource& source) {
  return source.login.empty()
             ? "(none: libpq connects as the system user unless conninfo names one)"
             : source.login;
}

// What works but should not pass unnoticed about the data source's setup, one line each.
std::vector<Problem> SetupWarnings(const SetupFindings& f) {
  std::vector<Problem> warnings;
  auto warn = [&](std::string cause, std::string fix) {
    // Built before the two moves below, which may leave cause and fix empty. The parts are kept
    // beside the joined text because the JSON output lists all three.
    std::string message = "warning: " + cause + ": " + fix;
    warnings.push_back({std::move(cause), std::move(fix), std::move(message)});
  };
  if (f.source && f.permissionsOff()) {
    warn("data source " + ShownName(*f.dsn) +
             " has kind = 3: permissions are not enforced, every check answers allowed",
         "'zandrik use NAME' names a data source that enforces them");
  }
  // The suggested command takes the name without the brackets that ShownName adds, so that it can
  // be typed as shown. For SQLite the command is complete; for PostgreSQL the dots stand for
  // connection options the user must fill in.
  if (f.source && f.source->pathInUtf8) {
    const std::string name = ToTerminal(*f.dsn);
    const std::string again = f.source->driver == qirra::db::Driver::kSqlite
                                  ? "zandrik setup --sqlite " + os::ShownPath(f.source->path) +
                                        " --dsn " + name + " --force"
                                  : "zandrik setup --postgresql ... --dsn " + name + " --force";
    warn("a path of data source " + ShownName(*f.dsn) + " in " + os::ShownPath(f.registryPath) +
             " is written in UTF-8, as setup wrote paths before; it is read so here, but the " +
             "file is code page 936 text, which Windows reads",
         "run '" + again + "' to write it in code page 936");
  }
  // Needs a session that opened, is unencrypted and goes to another machine. An unencrypted
  // session to a server on this machine gives no warning, and neither does a server that was never
  // reached.
  if (f.reached && !f.reached->encrypted && !qirra::db::OnThisMachine(*f.reached)) {
    warn("data source " + ShownName(*f.dsn) + " reaches host " + ToTerminal(f.reached->host) +
             " without encryption: its queries and answers cross the network in the clear",
         "turn on ssl on the server and add sslmode=verify-full sslrootcert=FILE (FILE the "
         "certificate of the authority that signed the server's) to its conninfo in " +
             os::ShownPath(f.registryPath));
  }
  return warnings;
}

// Whether the session is encrypted, and with what, for people.
std::string EncryptionText(const qirra::db::Endpoint& reached) {
  if (!reached.encrypted) return "not encrypted";
  return "TLS (" + ToTerminal(reached.protocol) + ", " + ToTerminal(reached.cipher) + ")";
}

// " host H, port P, database D" of the session that opened; empty when none did.
std::string ReachedText(const std::optional<qirra::db::Endpoint>& reached) {
  // Starts with a blank because it is appended directly to "PostgreSQL". With a session the line
  // reads like "PostgreSQL host db1, port 5432, database perms, login app"; without one it closes
  // up to "PostgreSQL, login app".
  if (!reached) return {};
  return " host " + ToTerminal(reached->host) + ", port " + ToTerminal(reached->port) +
         ", database " + ToTerminal(reached->database);
}

// Puts the separator before every name but the first: A and B give "A, B". An empty list gives
// "nothing", so the privileges line still reads as a sentence, as in "write nothing".
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "nothing" : text;
}

std::string PrivilegesText(const LoginPrivileges& privileges) {
  return "read " + Joined(privileges.reads) + "; write " + Joined(privileges.writes) +
         "; change memberships: " + (privileges.changesMemberships ? "yes" : "no") +
         "; change the schema: " + (privileges.changesSchema ? "yes" : "no");
}

nlohmann::json ProblemsJson(const std::vector<Problem>& list) {
  // Made an array explicitly, since a default json value is null and an empty list would then
  // print as null instead of [].
  nlohmann::json problems = nlohmann::json::array();
  for (const Problem& problem : list)
    problems.push_back(
        {{"cause", problem.cause}, {"fix", problem.fix}, {"message", problem.message}});
  return problems;
}

// Everything doctor found, for --json: one object of a documented shape (see the README).
nlohmann::json FindingsJson(const SetupFindings& f, const std::optional<long>& rows,
                            const std::optional<DirectoryView>& directory,
                            const std::string& catalogue, bool catalogueFound,
                            const std::optional<LoginPrivileges>& privileges,
                            const std::vector<Problem>& warnings) {
  // The keys database, table and directory are present from the start and stay null until there is
  // something to report, so a reader can tell "not looked at" (null) from "looked at and failed"
  // (an object whose answers is false).
  nlohmann::json json{
      {"ok", f.ok()},
      {"settings",
       {{"path", os::ShownPath(f.settingsPath)},
        {"found", f.settingsFound},
        {"looked_in", ConfigDirOrigin()}}},
      {"registry", {{"path", os::ShownPath(f.registryPath)}, {"found", f.registryFound}}},
      {"data_source", f.dsn ? nlohmann::json(ToTerminal(*f.dsn)) : nlohmann::json(nullptr)},
      {"kind", f.kind},
      {"database", nullptr},
      {"table", nullptr},
      {"directory", nullptr},
      {"catalogue", {{"path", os::ShownPath(catalogue)}, {"found", catalogueFound}}}};
  // The key kind_meaning appears only when the data source was found, unlike kind, which is in the
  // object either way.
  if (f.source) {
    json["kind_meaning"] = KindMeaning(f.kind);
    if (f.source->driver == qirra::db::Driver::kSqlite) {
      nlohmann::json fault = nullptr;
      if (f.databaseFault) {
        fault = {{"kind", f.databaseFault->kind},
                 {"reason", f.databaseFault->reason},
                 {"fix", f.databaseFault->fix}};
      }
      json["database"] = {{"driver", "sqlite"},
                          {"path", os::ShownPath(f.source->path)},
                          {"found", f.databaseFound},
                          {"fault", std::move(fault)}};
    } else {
      // What only an open session or a privileges query can tell starts as null and is filled in
      // below, so the object has the same keys whether or not the server answers.
      json["database"] = {{"driver", "postgresql"},
                          {"login", f.source->login.empty() ? nlohmann::json(nullptr)
                                                            : nlohmann::json(f.source->login)},
                          {"answers", f.databaseFound},
                          {"host", nullptr},
                          {"port", nullptr},
                          {"dbname", nullptr},
                          {"encrypted", nullptr},
                          {"tls", nullptr},
                          {"login_may", nullptr}};
      if (f.reached) {
        json["database"]["encrypted"] = f.reached->encrypted;
        if (f.reached->encrypted) {
          json["database"]["tls"] = {{"protocol", ToTerminal(f.reached->protocol)},
                                     {"cipher", ToTerminal(f.reached->cipher)}};
        }
        json["database"]["host"] = ToTerminal(f.reached->host);
        // The session reports its port as text. "5432" becomes the number 5432, and text that is
        // not a whole number leaves the port null.
        std::optional<std::int32_t> port = ParseWholeInt32(f.reached->port);
        if (port) json["database"]["port"] = *port;
        json["database"]["dbname"] = ToTerminal(f.reached->database);
      }
      if (privileges) {
        json["database"]["login_may"] = {{"read", privileges->reads},
                                         {"write", privileges->writes},
                                         {"change_memberships", privileges->changesMemberships},
                                         {"change_schema", privileges->changesSchema}};
      }
    }
  }
  // tableAnswers has three states: unset leaves table null, false gives answers false with a null
  // row_count, and true comes with the count. Testing the optional alone asks whether the table
  // was looked at, not whether it answered.
  if (f.tableAnswers) {
    json["table"] = {
        {"name", kPermissionTable}, {"answers", *f.tableAnswers}, {"row_count", nullptr}};
    if (rows) json["table"]["row_count"] = *rows;
  }
  if (f.directoryAnswers) {
    json["directory"] = {
        {"answers", *f.directoryAnswers}, {"group_count", nullptr}, {"root", nullptr}};
    if (directory) {
      json["directory"]["group_count"] = directory->groups;
      // Without a function tree, root stays null while group_count is still given.
      if (directory->root) {
        json["directory"]["root"] = {{"name", NameOf(*directory->root)},
                                     {"code", CodeOf(*directory->root)}};
      }
    }
  }
  json["problems"] = ProblemsJson(f.problems);
  json["warnings"] = ProblemsJson(warnings);
  return json;
}

// What doctor looks at, found once for its text and its JSON.
struct Diagnosis {
  SetupFindings f;
  // Empty means that the rows were not counted; 0 is a real count of an empty table.
  std::optional<long> rows;
  std::optional<DirectoryView> directory;
  std::string catalogue;
  bool catalogueFound = false;
  std::optional<LoginPrivileges> privileges;
  std::vector<Problem> warnings;
};

// Runs the setup inspection first and lets its findings decide which further reads are made, so a
// broken setup yields a partial diagnosis instead of queries against something that did not
// answer. Warnings come last because they draw on the findings and the privileges.
Diagnosis Diagnose() {
  Diagnosis d;
  d.f = InspectSetup(SetupDepth::kDiagnosis);
  const SetupFindings& f = d.f;
  // The first test asks whether the table was looked at, the second whether it answered. The name
  // is dereferenced without a test of its own, so an answering table must imply a known
  // data-source name.
  if (f.tableAnswers && *f.tableAnswers) d.rows = CountRows(*f.dsn);
  if (f.directoryAnswers && *f.directoryAnswers) d.directory = ViewDirectory(*f.dsn);
  // Looked for in the current folder, not in the configuration folder, so --config-dir does not
  // change this path.
  d.catalogue = CatalogueFile(CurrentFolder());
  d.catalogueFound = qirra::os::RegularFileIdentity(d.catalogue).has_value();
  if (f.source && f.databaseFound) d.privileges = ReadLoginPrivileges(*f.source);
  d.warnings = SetupWarnings(f);
  // Appended after the setup warnings, and given the privileges, which must therefore be read
  // before this point.
  for (Problem& warning : TrustWarnings(f, d.privileges)) d.warnings.push_back(std::move(warning));
  return d;
}

nlohmann::json DiagnosisJson(const Diagnosis& d) {
  return FindingsJson(d.f, d.rows, d.directory, d.catalogue, d.catalogueFound, d.privileges,
                      d.warnings);
}

int RunDoctor(const DoctorOptions& options) {
  const Diagnosis d = Diagnose();
  const SetupFindings& f = d.f;
  const std::optional<long>& rows = d.rows;
  const std::optional<DirectoryView>& directory = d.directory;
  const std::string& catalogue = d.catalogue;
  const bool catalogueFound = d.catalogueFound;
  const std::optional<LoginPrivileges>& privileges = d.privileges;
  const std::vector<Problem>& warnings = d.warnings;
  if (options.json) {
    PrintJson(DiagnosisJson(d));
    // The object is printed in full even when the setup fails; the status alone carries the
    // verdict, and warnings do not affect it.
    return f.ok() ? kExitDone : kExitSetup;
  }

  Line("settings file:", os::ShownPath(f.settingsPath) + " (" + Found(f.settingsFound) +
                             "; looked for in " + ConfigDirOrigin() + ")");
  Line("data sources:", os::ShownPath(f.registryPath) + " (" + Found(f.registryFound) + ")");
  if (f.dsn) {
    Line("data source:",
         ShownName(*f.dsn) + (f.dsnGiven ? " (" + f.dsnOrigin + ")" : std::string()));
  }
  if (f.source) {
    Line("kind:", std::to_string(f.kind) + " (" + KindMeaning(f.kind) + ")");
    if (f.source->driver == qirra::db::Driver::kSqlite) {
      Line("database:",
           "SQLite " + os::ShownPath(f.source->path) + " (" + Found(f.databaseFound) + ")");
    } else {
      // The connection text stays in datasources.ini; a password is never in it or shown.
      Line("database:", "PostgreSQL" + ReachedText(f.reached) + ", login " + LoginText(*f.source) +
                            (f.databaseFound ? " (answers)" : " (does not answer)"));
      if (f.reached) Line("connection:", EncryptionText(*f.reached));
      if (privileges) Line("login may:", PrivilegesText(*privileges));
    }
  }
  if (f.tableAnswers) {
    // rows is set exactly when the table answered, so its absence here means missing. An empty
    // table reads " answers, 0 rows".
    Line("table:", std::string(kPermissionTable) +
                       (rows ? " answers, " + std::to_string(*rows) + " rows" : " missing"));
  }
  if (f.directoryAnswers) {
    // Stands when the tables were looked for but did not answer, since Diagnose then leaves the
    // view empty.
    std::string summary = "tables missing";
    if (directory) {
      summary = "answers, " + std::to_string(directory->groups) + " groups; " +
                (directory->root ? "function tree root " + NameOf(*directory->root) + " (code " +
                                       CodeOf(*directory->root) + ")"
                                 : "no function tree yet (zandrik register makes one)");
    }
    Line("directory:", summary);
    // The directory is inspected whatever the kind, so this remark keeps its group count from
    // being taken as being in force.
    if (f.permissionsOff()) Line("", "(not used by the library under kind 3)");
  }
  Line("catalogue:", os::ShownPath(catalogue) + " (" + Found(catalogueFound) +
                         "), read by 'zandrik register'; a host's is " + CatalogueName() +
                         " beside its executable");

  // Standard output may be buffered while messages go to stderr. Without the flush, the warnings
  // and problems could appear ahead of the findings they refer to when both streams end in one
  // place.
  std::fflush(stdout);
  for (const Problem& warning : warnings) PrintMessage(warning.message);
  for (const Problem& problem : f.problems) PrintMessage(problem.message);
  // Only problems decide the status: a setup with three warnings and no problem still prints that
  // it works and exits with kExitDone.
  if (!f.ok()) return kExitSetup;
  std::printf("the setup works\n");
  return kExitDone;
}

}  // namespace

// Gives other commands the same object that --json prints, without printing it or choosing an exit
// status. The caller must pass a valid pointer for ok, as it is written unconditionally.
nlohmann::json DoctorJson(bool* ok) {
  const Diagnosis d = Diagnose();
  *ok = d.f.ok();
  return DiagnosisJson(d);
}

void AddDoctorCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<DoctorOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"doctor", "Show where the settings and the data source were found, and what does not work",
       "Follows the library's path: qirraconfig.ini, its data-source name (in brackets, so blanks\n"
       "show), datasources.ini, the data source and its kind, the database (on PostgreSQL the\n"
       "host, port and database that the connection reached, and whether the connection is\n"
       "encrypted: TLS with its protocol and cipher), FUN_PERMISSIONS and the group directory's\n"
       "tables. Each problem is one line on stderr with its fix (with --json: in the object's\n"
       "problems, each with its cause and fix). Exit status 3 when there is one. On PostgreSQL\n"
       "it lists what the login may do with the tables (read, write, change memberships, change\n"
       "the schema). Warnings (also lines on stderr, or the object's warnings) say who else can\n"
       "change permissions or read them: an SQLite file or folder that other users may write, a\n"
       "PostgreSQL login of the hosts that may change memberships or the schema, a server on\n"
       "another machine reached without encryption; they leave the exit status as it is.\n"
       "Nothing is written and no password is shown."},
      options, RunDoctor);
  // The flag is bound to a field inside options, which must outlive this function. It does,
  // because the callback registered by AddCommand holds a shared pointer to the same object.
  AddJsonFlag(
      command, options->json,
      "{ok, settings, registry, data_source, kind, database (on PostgreSQL with encrypted, tls: "
      "{protocol, cipher}), table, directory, "
      "catalogue, problems: [{cause, fix, message}], warnings: [likewise]}");
}

}  // namespace zandrik::cli
