/*
 * Builds the SQL text that sets up the log of membership changes, one text for each driver. The
 * SQLite text is put together from a table and three row triggers, whose bodies come from one
 * statement pattern; the PostgreSQL text is a single literal in which one function serves four
 * statement triggers. In both, an update of a membership is logged as a revocation and then a
 * grant. The text can be run again: the table is kept if it exists, and the triggers are dropped
 * and made anew. It must run after wk_memberships exists, since the triggers are made on that
 * table.
 */
#include "change_log.h"

#include <string>

namespace qirra::wk {
namespace {

// SQLite: one row trigger for each event; the group's key and code are those it has at the
// time of the change.
constexpr std::string_view kSqliteTable = R"sql(
CREATE TABLE IF NOT EXISTS wk_change_log (
  seq INTEGER PRIMARY KEY,
  changed_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  change TEXT NOT NULL,
  user_id INTEGER,
  node_key TEXT,
  node_code TEXT,
  detail TEXT,
  login TEXT,
  application TEXT,
  client TEXT,
  actor TEXT
);
)sql";

// The statement that records `change` of the membership `row` (NEW or OLD): one lookup of
// its group, and a row even when the group is gone.
std::string RecordRow(std::string_view change, std::string_view row) {
  // The one-row subquery on the left of the join is what keeps the entry when no group matches;
  // workflow_id and code are then null. Both arguments go into the SQL as they are, with no
  // escaping, so pass fixed words. The closing semicolon is needed because the text becomes a
  // statement inside a trigger's body.
  return "INSERT INTO wk_change_log (change, user_id, node_key, node_code) SELECT '" +
         std::string(change) + "', " + std::string(row) +
         ".user_id, g.workflow_id, g.code FROM (SELECT 1) LEFT JOIN wk_groups g ON g.id = " +
         std::string(row) + ".group_id;";
}

// Drops the trigger before making it, so a changed body replaces the one a database already holds.
// `body` must end in a semicolon, since END follows it directly.
std::string SqliteTrigger(std::string_view name, std::string_view event, std::string body) {
  std::string text = "DROP TRIGGER IF EXISTS " + std::string(name) + ";\nCREATE TRIGGER " +
                     std::string(name) + " AFTER " + std::string(event) +
                     " ON wk_memberships BEGIN " + body + " END;\n";
  return text;
}

// An insert has just a NEW row and a delete just an OLD one, so each trigger names the row its
// event offers. The update trigger runs two statements, OLD first: moving user 7 from group 3 to
// group 5 logs "revoked" with group 3's key and code, then "granted" with group 5's. It has no
// WHEN condition, so an update that sets the same values is logged as well.
std::string MakeSqliteSchema() {
  return std::string(kSqliteTable) +
         SqliteTrigger("wk_change_log_granted", "INSERT", RecordRow("granted", "NEW")) +
         SqliteTrigger("wk_change_log_revoked", "DELETE", RecordRow("revoked", "OLD")) +
         SqliteTrigger("wk_change_log_moved", "UPDATE",
                       RecordRow("revoked", "OLD") + " " + RecordRow("granted", "NEW"));
}

// PostgreSQL: the function's search_path is fixed, when init-db makes it, to the schema that
// holds the tables (after pg_catalog, so nothing there can stand in for a built-in), never the
// writer's; its statements are static, so a session plans them once.
constexpr std::string_view kPostgresSchema = R"sql(
CREATE TABLE IF NOT EXISTS wk_change_log (
  seq BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  changed_at TEXT NOT NULL DEFAULT pg_catalog.to_char(pg_catalog.clock_timestamp() AT TIME ZONE 'UTC',
    'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  change TEXT NOT NULL,
  user_id BIGINT,
  node_key TEXT,
  node_code TEXT,
  detail TEXT,
  login TEXT DEFAULT session_user,
  application TEXT DEFAULT pg_catalog.current_setting('application_name'),
  client TEXT DEFAULT pg_catalog.host(pg_catalog.inet_client_addr()),
  actor TEXT DEFAULT pg_catalog.current_setting('qirra.actor', true)
);
CREATE OR REPLACE FUNCTION wk_change_log_record() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER AS $wk_log$
BEGIN
  IF TG_OP = 'TRUNCATE' THEN
    INSERT INTO wk_change_log (change, user_id, node_key, node_code)
      SELECT 'revoked', m.user_id, g.workflow_id, g.code FROM wk_memberships m
      LEFT JOIN wk_groups g ON g.id = m.group_id ORDER BY m.user_id, m.group_id;
  END IF;
  IF TG_OP IN ('DELETE', 'UPDATE') THEN
    INSERT INTO wk_change_log (change, user_id, node_key, node_code)
      SELECT 'revoked', m.user_id, g.workflow_id, g.code FROM wk_old m
      LEFT JOIN wk_groups g ON g.id = m.group_id ORDER BY m.user_id, m.group_id;
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    INSERT INTO wk_change_log (change, user_id, node_key, node_code)
      SELECT 'granted', m.user_id, g.workflow_id, g.code FROM wk_new m
      LEFT JOIN wk_groups g ON g.id = m.group_id ORDER BY m.user_id, m.group_id;
  END IF;
  RETURN NULL;
END $wk_log$;
DO $wk_pin$ BEGIN
  EXECUTE pg_catalog.format('ALTER FUNCTION wk_change_log_record() SET search_path = '
    'pg_catalog, %I, pg_temp', pg_catalog.current_schema());
END $wk_pin$;
DROP TRIGGER IF EXISTS wk_change_log_granted ON wk_memberships;
CREATE TRIGGER wk_change_log_granted AFTER INSERT ON wk_memberships
  REFERENCING NEW TABLE AS wk_new FOR EACH STATEMENT EXECUTE FUNCTION wk_change_log_record();
DROP TRIGGER IF EXISTS wk_change_log_revoked ON wk_memberships;
CREATE TRIGGER wk_change_log_revoked AFTER DELETE ON wk_memberships
  REFERENCING OLD TABLE AS wk_old FOR EACH STATEMENT EXECUTE FUNCTION wk_change_log_record();
DROP TRIGGER IF EXISTS wk_change_log_moved ON wk_memberships;
CREATE TRIGGER wk_change_log_moved AFTER UPDATE ON wk_memberships
  REFERENCING OLD TABLE AS wk_old NEW TABLE AS wk_new FOR EACH STATEMENT
  EXECUTE FUNCTION wk_change_log_record();
DROP TRIGGER IF EXISTS wk_change_log_truncated ON wk_memberships;
CREATE TRIGGER wk_change_log_truncated BEFORE TRUNCATE ON wk_memberships
  FOR EACH STATEMENT EXECUTE FUNCTION wk_change_log_record();
ALTER TABLE wk_memberships ENABLE ALWAYS TRIGGER wk_change_log_granted;
ALTER TABLE wk_memberships ENABLE ALWAYS TRIGGER wk_change_log_revoked;
ALTER TABLE wk_memberships ENABLE ALWAYS TRIGGER wk_change_log_moved;
ALTER TABLE wk_memberships ENABLE ALWAYS TRIGGER wk_change_log_truncated;
)sql";

}  // namespace

std::string_view ChangeLogSchema(db::Driver driver) {
  // The order inside this text matters. CREATE OR REPLACE discards a search_path set on the
  // function earlier, so the block that pins it has to follow. The function reads wk_old and
  // wk_new in branches chosen by TG_OP, because a trigger has just the transition tables it
  // declares. TRUNCATE offers none, so its trigger runs BEFORE, while the rows can still be read
  // from wk_memberships. ENABLE ALWAYS keeps the triggers firing in a session whose replication
  // role is replica. A column added to the CREATE TABLE does not reach a database that already has
  // the table.
  if (driver == db::Driver::kPostgresql) return kPostgresSchema;
  // Built at the first call and kept for the life of the program, so the returned view stays
  // valid; a plain local string would leave it dangling.
  static const std::string text = MakeSqliteSchema();
  return text;
}

}  // namespace qirra::wk
