// Administration: creating the directory's tables.
#include <string_view>

#include "handle.h"
#include "qirra/no_throw.h"
#include "qirra/wk.h"
#include "schema.h"

namespace wk = qirra::wk;

int _wkCreateSchema(CGroupUserObj* handle) {
  if (handle == nullptr) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow(qirra::db::OpenMode::kCreate);
    if (!lease) return 0;
    std::string_view schema = wk::SchemaFor(lease->driver());
    // Checked before the transaction begins, so a driver without schema text leaves nothing to
    // roll back.
    if (schema.empty()) return 0;
    if (lease->Begin(true) != qirra::db::Status::kOk) return 0;
    bool made = lease->Exec(schema) == qirra::db::Status::kOk;
    // After a first failure `made` stays false and the remaining tables are skipped. The watches
    // are set before the commit, so a failing one undoes the tables too.
    for (const char* table : wk::kTables)
      made = made && lease->WatchChanges(table) == qirra::db::Status::kOk;
    if (!made || lease->Commit() != qirra::db::Status::kOk) {
      lease->Rollback();
      return 0;
    }
    return 1;
  });
}
