// Administration: creating a table of text columns.
#include <optional>
#include <string>
#include <vector>

#include "qirra/ado.h"
#include "qirra/db.h"
#include "qirra/no_throw.h"
#include "row_sql.h"
#include "sql_names.h"

namespace {

// The names of `list`, checked: each an identifier and none twice. Empty when one is not.
std::optional<std::vector<std::string>> Names(const char* const* list, int count) {
  // A null list passes only with a count of 0, so null and 0 is a valid way to ask for no unique
  // columns.
  if (count < 0 || (count > 0 && list == nullptr)) return std::nullopt;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (list[i] == nullptr || !qirra::ado::IsIdentifier(list[i])) return std::nullopt;
    // `names` holds just the entries before this one, so a hit means that the list repeats a name.
    if (qirra::ado::FindColumn(names, list[i]) >= 0) return std::nullopt;
    names.emplace_back(list[i]);
  }
  return names;
}

}  // namespace

int _AdoCreateTextTable(const char* dsn, const char* table, const char* const* columns,
                        int columnCount, const char* const* uniqueColumns, int uniqueCount) {
  return qirra::AnswerOrFailure(0, [&] {
    if (table == nullptr || !qirra::ado::IsIdentifier(table)) return 0;
    std::optional<std::vector<std::string>> names = Names(columns, columnCount);
    std::optional<std::vector<std::string>> unique = Names(uniqueColumns, uniqueCount);
    if (!names || names->empty() || !unique) return 0;
    // A unique column has to be among the table's own: columns a, b with unique c answer 0 before
    // the data source is looked up.
    for (const std::string& name : *unique)
      if (qirra::ado::FindColumn(*names, name) < 0) return 0;

    std::optional<qirra::db::DataSource> source =
        qirra::db::FindDataSource(dsn != nullptr ? dsn : "");
    if (!source) return 0;
    std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(*source);
    if (!credentials) return 0;
    qirra::db::Lease lease =
        qirra::db::Acquire(*source, *credentials, qirra::db::OpenMode::kCreate);
    if (!lease) return 0;
    std::string sql =
        qirra::ado::CreateTextTable(table, *names, *unique, lease->RowIdColumnDefinition());
    // IF NOT EXISTS lets a table that is already there pass unchanged, so success does not prove
    // that its columns match `columns`.
    if (lease->Exec(sql) != qirra::db::Status::kOk) return 0;
    // Runs for an existing table too; a failure here answers 0 although the CREATE succeeded.
    return lease->WatchChanges(table) == qirra::db::Status::kOk ? 1 : 0;
  });
}
