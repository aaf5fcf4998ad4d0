#include "schema.h"

namespace qirra::wk {

// SQLite compares TEXT with memcmp (the BINARY collation), so codes sort byte for byte.
// AUTOINCREMENT keeps ids increasing even if the newest group were ever removed.
std::string_view SqliteSchema() {
  return R"sql(
CREATE TABLE IF NOT EXISTS wk_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE,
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
  user_id INTEGER NOT NULL,
  group_id INTEGER NOT NULL REFERENCES wk_groups (id),
  PRIMARY KEY (user_id, group_id)
);
CREATE INDEX IF NOT EXISTS wk_memberships_group ON wk_memberships (group_id, user_id);
CREATE TABLE IF NOT EXISTS wk_code_sequences (
  parent TEXT PRIMARY KEY,
  last_used INTEGER NOT NULL
);
)sql";
}

}  // namespace qirra::wk
