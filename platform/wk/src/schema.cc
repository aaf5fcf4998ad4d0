#include "schema.h"

#include <string>

#include "change_log.h"
#include "change_stamp.h"

namespace qirra::wk {
namespace {

// What one driver writes where the tables differ.
struct Dialect {
  // The id column: increasing in creation order, never handed out twice (even if the newest
  // group were ever removed).
  std::string_view id;
  // Codes and the counters' parents: compared byte for byte, so that ORDER BY and the range
  // comparisons of codes follow the bytes (whatever the database's own collation) and the
  // codes below a prefix follow it directly.
  std::string_view codeText;
  // Ids and counters held elsewhere: wide enough for every id.
  std::string_view wideInteger;
  // Ends the text: PostgreSQL's planner is given the tables' sizes from the start (and again
  // at each init-db) rather than once autovacuum comes to them.
  std::string_view analyze;
};

// SQLite compares TEXT with memcmp (the BINARY collation) and its INTEGER is 64-bit.
constexpr Dialect kSqlite{"INTEGER PRIMARY KEY AUTOINCREMENT", "TEXT", "INTEGER", ""};
constexpr Dialect kPostgres{"BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
                            R"(TEXT COLLATE "C")", "BIGINT",
                            "ANALYZE wk_groups; ANALYZE wk_memberships;"};

// $ID, $CODE_TEXT, $WIDE_INTEGER and $ANALYZE stand for the dialect's fragments.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS wk_groups (
  id $ID,
  code $CODE_TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  workflow_id TEXT NOT NULL,
  address TEXT NOT NULL,
  extra_text1 TEXT NOT NULL,
  extra_text2 TEXT NOT NULL,
  level INTEGER NOT NULL,
  group_type INTEGER NOT NULL,
  reserved_head_hex TEXT NOT NULL,
  reserved_tail_hex TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS wk_groups_workflow_id ON wk_groups (workflow_id, id);
CREATE INDEX IF NOT EXISTS wk_groups_name ON wk_groups (name, id);
CREATE TABLE IF NOT EXISTS wk_memberships (
  user_id $WIDE_INTEGER NOT NULL,
  group_id $WIDE_INTEGER NOT NULL REFERENCES wk_groups (id),
  PRIMARY KEY (user_id, group_id)
);
CREATE INDEX IF NOT EXISTS wk_memberships_group ON wk_memberships (group_id, user_id);
CREATE TABLE IF NOT EXISTS wk_code_sequences (
  parent $CODE_TEXT PRIMARY KEY,
  last_used $WIDE_INTEGER NOT NULL
);
$ANALYZE
)sql";

std::string Fill(const Dialect& dialect) {
  const std::pair<std::string_view, std::string_view> fragments[] = {
      {"$ID", dialect.id},
      {"$CODE_TEXT", dialect.codeText},
      {"$WIDE_INTEGER", dialect.wideInteger},
      {"$ANALYZE", dialect.analyze},
  };
  std::string text;
  std::size_t pos = 0;
  for (;;) {
    std::size_t mark = kSchema.find('$', pos);
    text.append(kSchema.substr(pos, mark - pos));
    if (mark == std::string_view::npos) return text;
    pos = mark;
    for (const auto& [name, fragment] : fragments) {
      if (kSchema.substr(mark).starts_with(name)) {
        text.append(fragment);
        pos = mark + name.size();
        break;
      }
    }
    if (pos == mark) {  // no fragment of that name: the text stands as written
      text += '$';
      ++pos;
    }
  }
}

}  // namespace

std::string_view SchemaFor(db::Driver driver) {
  switch (driver) {
    case db::Driver::kSqlite: {
      static const std::string text = Fill(kSqlite) +
                                      std::string(ChangeStampSchema(db::Driver::kSqlite)) +
                                      std::string(ChangeLogSchema(db::Driver::kSqlite));
      return text;
    }
    case db::Driver::kPostgresql: {
      static const std::string text = Fill(kPostgres) +
                                      std::string(ChangeStampSchema(db::Driver::kPostgresql)) +
                                      std::string(ChangeLogSchema(db::Driver::kPostgresql));
      return text;
    }
  }
  return {};
}

}  // namespace qirra::wk
