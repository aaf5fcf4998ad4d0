/*
 * Creates the permission table first and the group directory's tables second, taking a zero return
 * as failure and throwing a SetupError that names the part. Nothing is rolled back, so after a
 * failure in the second step the permission table stays and a rerun goes on from there.
 */
#include "schema_setup.h"

#include <iterator>

#include "cli_error.h"
#include "directory_access.h"
#include "model/permission_table.h"
#include "qirra/ado.h"
#include "qirra/wk.h"
#include "setup_check.h"

namespace zandrik::cli {

void CreateSchema(const std::string& dsn) {
  static const char* const kRowKey[] = {kColumnPluginName, kColumnMenuId};
  if (_AdoCreateTextTable(dsn.c_str(), kPermissionTable, kPermissionColumns,
                          std::size(kPermissionColumns), kRowKey, std::size(kRowKey)) == 0) {
    throw SetupError(std::string("cannot create table ") + kPermissionTable + " in data source " +
                     ShownName(dsn) + ": check that its database can be created and written " +
                     "(folder, permissions, server), then run 'zandrik init-db' again");
  }
  // The null test comes first, so _wkCreateSchema is not called without a directory.
  Directory directory = BindAdminDirectory(dsn.c_str());
  if (!directory || _wkCreateSchema(directory.get()) == 0) {
    throw SetupError("cannot create the group directory's tables in data source " + ShownName(dsn) +
                     ": check that its database can be written, then run " +
                     "'zandrik init-db' again");
  }
}

}  // namespace zandrik::cli
