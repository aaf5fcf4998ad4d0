/*
 * Opens owned directory handles by two routes: the library's own, which depends on the setup and
 * its kind, and an administrator's, bound straight from a data source's connection information.
 */
#include "directory_access.h"

#include "bindings/directory_binding.h"
#include "cli_error.h"
#include "qirra/wk.h"
#include "setup_check.h"
#include "zandrik.h"

namespace zandrik::cli {

void DirectoryDeleter::operator()(CGroupUserObj* handle) const noexcept {
  _wkDeleteGroupUserObj(handle);
}

Directory OpenLibraryDirectory() { return Directory(_ZandrikInitGruObj()); }

Directory RequireLibraryDirectory(std::string* dsn, SetupDepth depth) {
  SetupFindings findings = RequireSetup(depth);
  if (dsn != nullptr) *dsn = *findings.dsn;
  // Tested before opening, because the handle is null under kind 3 too and the user would then get
  // the wrong advice.
  if (findings.permissionsOff()) {
    throw SetupError("data source " + ShownName(*findings.dsn) + " is of kind 3: permissions " +
                     "are not enforced there, so the library keeps no function tree and grants " +
                     "have no effect; remove kind = 3 from its section in datasources.ini");
  }
  Directory directory = OpenLibraryDirectory();
  if (!directory) {
    throw SetupError("the group directory of data source " + ShownName(*findings.dsn) +
                     " cannot be opened: run 'zandrik doctor'");
  }
  return directory;
}

Directory BindAdminDirectory(const char* dsn) {
  Directory handle(_wkCreateGroupUserObj());
  if (!handle) return handle;
  // Only missing connection information gives null here, so a handle that is returned does not
  // prove the binding succeeded.
  if (BindThroughConnectionInfo(handle.get(), dsn) == Binding::kNoConnectionInfo)
    return Directory();
  return handle;
}

}  // namespace zandrik::cli
