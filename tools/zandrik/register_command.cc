// zandrik register [--app-dir DIR]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/registration.h"
#include "catalogue_location.h"
#include "cli_error.h"
#include "com_error_text.h"
#include "command.h"
#include "directory_access.h"
#include "qirra/comerror.h"
#include "qirra/module.h"
#include "qirra/xml.h"
#include "registration_snapshot.h"
#include "setup_check.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

struct RegisterOptions {
  std::string appDir = ".";
};

constexpr std::size_t kListedChanges = 20;

void ListChanges(const char* what, const std::vector<std::string>& items) {
  for (std::size_t i = 0; i < items.size() && i < kListedChanges; ++i)
    std::printf("  %s %s\n", what, items[i].c_str());
  if (items.size() > kListedChanges)
    std::printf("  ... and %zu more %s\n", items.size() - kListedChanges, what);
}

void Report(const RegistrationSnapshot& before, const RegistrationSnapshot& after) {
  SnapshotChanges changes = Compare(before, after);
  std::printf("rows of FUN_PERMISSIONS: %zu before, %zu after: %zu added, %zu changed\n",
              before.rows.size(), after.rows.size(), changes.addedRows.size(),
              changes.changedRows.size());
  std::printf("nodes of the function tree: %zu before, %zu after: %zu added, %zu changed\n",
              before.nodes.size(), after.nodes.size(), changes.addedNodes.size(),
              changes.changedNodes.size());
  ListChanges("added row", changes.addedRows);
  ListChanges("changed row", changes.changedRows);
  ListChanges("added node", changes.addedNodes);
  ListChanges("changed node", changes.changedNodes);
}

std::string CauseText(AfxDataFailure cause, const char* otherwise) {
  return cause == AfxDataFailure::kNone ? otherwise : AfxDataFailureText(cause);
}

// One line: what failed and why, what the run wrote, and that a rerun completes it.
std::string FailureMessage(const RegistrationResult& result, const RegistrationSnapshot& after) {
  std::string wrote = "it wrote " + std::to_string(result.rowsWritten) + " rows and " +
                      std::to_string(result.nodesAdded) + " new nodes";
  std::string unread = after.complete ? ""
                                      : "; the data source cannot be read now (" +
                                            CauseText(after.cause, "a read failed") + ")";
  if (!result.ran)
    return "registration wrote nothing: the group directory could not be opened" + unread +
           ": run 'zandrik doctor'";
  if (!result.failed)
    return "registration ran, but its result cannot be read back" + unread + "; " + wrote +
           ": run 'zandrik doctor'";
  return "registration stopped at " + ToTerminal(result.failedStep) + ": " +
         CauseText(result.cause, "the write failed") + "; " + wrote + unread +
         "; what was written stays, and 'zandrik register' completes it once the cause is "
         "mended";
}

int RunRegister(const RegisterOptions& options) {
  SetupFindings findings = RequireSetup(SetupDepth::kComplete);
  const std::string& dsn = *findings.dsn;
  if (findings.permissionsOff()) {
    throw SetupError("data source " + ShownName(dsn) + " is of kind 3: registration writes " +
                     "nothing there, neither rows nor nodes; remove kind = 3 from its section in " +
                     "datasources.ini to register");
  }
  std::error_code ec;
  std::string appDir = std::filesystem::absolute(options.appDir, ec).lexically_normal().string();
  if (!appDir.empty() && appDir.back() == '/') appDir.pop_back();
  const std::string catalogue = CatalogueFile(appDir);
  RequireLoadableCatalogue(catalogue, "give --app-dir DIR, the application directory that " +
                                          std::string("holds XMLS/FUN_LIST.XML"));

  Directory directory = OpenLibraryDirectory();
  RegistrationSnapshot before = TakeSnapshot(dsn, directory.get());
  if (!before.complete) {
    throw SetupError("data source " + ShownName(dsn) + " cannot be read (" +
                     CauseText(before.cause, "a read failed") +
                     "), so nothing was registered: run 'zandrik doctor'");
  }
  RegistrationResult result;
  try {
    // The library takes the application directory from the module file name that the
    // framework reports for this thread.
    AfxModuleFileNameScope module((appDir + "/zandrik").c_str());
    result = RunRegistration();
  } catch (const _com_error& error) {
    std::fflush(stdout);
    Report(before, TakeSnapshot(dsn, directory.get()));
    throw SetupError("the XML layer failed with " + DescribeComError(error) +
                     " while registering " + catalogue +
                     "; what was written before stays: run 'zandrik lint " + catalogue + "'");
  }
  RegistrationSnapshot after = TakeSnapshot(dsn, directory.get());
  if (result.ran && !result.failed && after.complete) {
    std::printf("registered %s in data source %s\n", catalogue.c_str(), ShownName(dsn).c_str());
    Report(before, after);
    return kExitDone;
  }
  // What could be read is shown; a table that could not be read is not shown as empty.
  if (after.complete) Report(before, after);
  std::fflush(stdout);
  throw SetupError(FailureMessage(result, after));
}
}  // namespace

void AddRegisterCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<RegisterOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"register", "Register DIR/XMLS/FUN_LIST.XML with _ZandrikInit, and show what it changed",
       "Every menu entry gets its row of FUN_PERMISSIONS and its node in the function tree;\n"
       "a repeated run updates what changed. Prints the rows and nodes before and after, and\n"
       "which were added or changed. Exit status 3 when the setup does not work, the catalogue\n"
       "is missing or unreadable, the data source is of kind 3 (nothing would be written), the\n"
       "XML layer fails (its HRESULT is shown), or a write or read of the run failed (its cause\n"
       "is shown, with what was written; registration stops at a failed write, and a rerun\n"
       "completes it)."},
      options, RunRegister);
  command
      .add_option("--app-dir", options->appDir,
                  "the application directory, which holds XMLS/FUN_LIST.XML")
      ->capture_default_str();
}

}  // namespace zandrik::cli
