#include "schema.h"

namespace qirra::wk {

// Codes and the counters' parents use the "C" collation, so that ORDER BY and the range
// comparisons of codes go byte for byte (whatever the database's own collation) and the codes
// below a prefix follow it directly. Ids are identity columns: increasing in creation order,
// never handed out twice.
std::string_view PostgresSchema() {
  return R"sql(
CREATE TABLE IF NOT EXISTS wk_groups (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  code TEXT COLLATE "C" NOT NULL UNIQUE,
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
  user_id BIGINT NOT NULL,
  group_id BIGINT NOT NULL REFERENCES wk_groups (id),
  PRIMARY KEY (user_id, group_id)
);
CREATE INDEX IF NOT EXISTS wk_memberships_group ON wk_memberships (group_id, user_id);
CREATE TABLE IF NOT EXISTS wk_code_sequences (
  parent TEXT COLLATE "C" PRIMARY KEY,
  last_used BIGINT NOT NULL
);
)sql";
}

}  // namespace qirra::wk
