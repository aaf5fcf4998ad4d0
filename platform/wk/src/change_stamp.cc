#include "change_stamp.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <system_error>

#include "query.h"

namespace qirra::wk {
namespace {

struct Trigger {
  std::string_view name;
  // As SQLite keeps it in sqlite_schema.sql: the statement's text without its semicolon.
  std::string_view text;
};

// A group's record that may differ under an id already listed moves the records' stamp: a
// removal (the id may be given to a group made later), and a group made under the id of one
// that stands (which REPLACE removes without a delete trigger). An update leaves the group's
// id in the update log (wk_group_updates), so that a list reads again only the groups it holds
// that were updated. Any other write (a group made under a new id, any change to memberships)
// can only change which groups a user's list holds, and moves the lists' stamp. The log keeps
// its last 4,096 entries.
// clang-format off
#define WK_STAMP_TRIGGER(table, when, event, condition, body)                            \
  Trigger{#table "_stamp_" #when "_" #event,                                             \
          "CREATE TRIGGER " #table "_stamp_" #when "_" #event " " #when " " #event       \
          " ON " #table condition " BEGIN " body " END"}
#define WK_MOVE(stamp) "UPDATE wk_list_stamps SET " #stamp " = random() WHERE id = 1;"
// clang-format on
constexpr std::array kTriggers{
    WK_STAMP_TRIGGER(wk_groups, BEFORE, INSERT, " WHEN NEW.id IN (SELECT id FROM wk_groups)",
                     WK_MOVE(records_stamp)),
    WK_STAMP_TRIGGER(wk_groups, AFTER, INSERT, "", WK_MOVE(lists_stamp)),
    WK_STAMP_TRIGGER(
        wk_groups, AFTER, UPDATE, "",
        "INSERT INTO wk_group_updates (group_id) VALUES (OLD.id); "
        "INSERT INTO wk_group_updates (group_id) SELECT NEW.id WHERE NEW.id <> OLD.id;"),
    WK_STAMP_TRIGGER(wk_groups, AFTER, DELETE, "", WK_MOVE(records_stamp)),
    WK_STAMP_TRIGGER(wk_memberships, AFTER, INSERT, "", WK_MOVE(lists_stamp)),
    WK_STAMP_TRIGGER(wk_memberships, AFTER, UPDATE, "", WK_MOVE(lists_stamp)),
    WK_STAMP_TRIGGER(wk_memberships, AFTER, DELETE, "", WK_MOVE(lists_stamp)),
    WK_STAMP_TRIGGER(wk_group_updates, AFTER, INSERT, "",
                     "DELETE FROM wk_group_updates WHERE seq <= NEW.seq - 4096;"),
};
#undef WK_MOVE
#undef WK_STAMP_TRIGGER

// The stamps, the update log's position (the last sequence number it handed out), the schema
// version, and whether every trigger's text is there (trigger names are unique, and each text
// holds its name, so the count is of distinct triggers).
constexpr std::string_view kReadStamp =
    "SELECT s.records_stamp, s.lists_stamp, "
    "coalesce((SELECT seq FROM main.sqlite_sequence WHERE name = 'wk_group_updates'), 0), "
    "v.schema_version FROM main.wk_list_stamps s, pragma_schema_version v "
    "WHERE s.id = 1 AND (SELECT count(*) FROM main.sqlite_schema WHERE type = 'trigger' AND "
    "sql IN (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)) = 8";
static_assert(kTriggers.size() == 8, "kReadStamp binds every trigger's text");

// The groups updated after one position of the log up to another, and how many entries there
// are (fewer than the positions between them when the log no longer holds them all).
constexpr std::string_view kReadUpdates =
    "SELECT group_id FROM main.wk_group_updates WHERE seq > ? AND seq <= ?";

std::string MakeSchema() {
  // The triggers are made again at every init-db, so that each stands exactly as written here
  // (which moves the schema version: nothing kept before is vouched for any more).
  std::string text =
      "CREATE TABLE IF NOT EXISTS wk_list_stamps (\n"
      "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
      "  records_stamp INTEGER NOT NULL,\n"
      "  lists_stamp INTEGER NOT NULL\n"
      ");\n"
      "INSERT OR IGNORE INTO wk_list_stamps (id, records_stamp, lists_stamp) "
      "VALUES (1, random(), random());\n"
      "CREATE TABLE IF NOT EXISTS wk_group_updates (\n"
      "  seq INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  group_id INTEGER NOT NULL\n"
      ");\n";
  for (const Trigger& trigger : kTriggers) {
    text.append("DROP TRIGGER IF EXISTS ").append(trigger.name).append(";\n");
    text.append(trigger.text).append(";\n");
  }
  // The table of stamps of an earlier init-db, which no trigger moves any more (trigger names,
  // like all names, are compared without regard to case: those of its triggers are dropped
  // above).
  text += "DROP TABLE IF EXISTS wk_directory_stamp;\n";
  return text;
}

// PostgreSQL: the stamp table is found through the schema of the table written, not the
// writer's search_path, so that a writer that names the tables with their schema moves the
// stamp beside them.
constexpr std::string_view kServerStampFunctionBody =
    "$wk_stamp$ BEGIN EXECUTE pg_catalog.format('UPDATE %I.wk_list_stamps SET %I = $1 WHERE id = "
    "1', "
    "TG_TABLE_SCHEMA, CASE TG_TABLE_NAME WHEN 'wk_groups' THEN 'records_stamp' "
    "ELSE 'lists_stamp' END) "
    "USING (pg_catalog.random() * 9.0e18)::bigint; RETURN NULL; END $wk_stamp$";

// When a stamp is vouched for is one rule on both drivers: only while every trigger that moves
// it stands as made here, with a version that changes whenever one is made again (so that a
// trigger dropped and made again, when writes may have gone unstamped, vouches for nothing
// kept before). Each driver's catalogue says it its own way: SQLite keeps a trigger's text,
// which kReadStamp compares with kTriggers, and its schema version moves at every change of
// the schema; PostgreSQL keeps a trigger parsed, so what is compared is the trigger's name,
// kind (60: AFTER, FOR EACH STATEMENT, on INSERT, UPDATE, DELETE and TRUNCATE, as
// MakeServerSchema makes it), ENABLE ALWAYS state and function body, and the version is a hash
// of the triggers' and the function's identities (a function replaced keeps its oid, not its
// xmin). The trigger function's body stands in the text as a literal, so that it is not sent
// at every run.
std::string MakeServerStampWith() {
  std::string text =
      "WITH stamp AS ("
      "SELECT d.records_stamp AS records, d.lists_stamp AS lists, t.version "
      "FROM wk_list_stamps d, ("
      "SELECT pg_catalog.count(*) AS triggers, pg_catalog.hashtextextended(pg_catalog.string_agg("
      "t.oid::text || ':' || p.oid::text || ':' || p.xmin::text, ',' ORDER BY t.oid), 0) AS "
      "version "
      "FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_proc p ON p.oid = t.tgfoid "
      "WHERE t.tgrelid IN (pg_catalog.to_regclass('wk_groups'), "
      "pg_catalog.to_regclass('wk_memberships')) "
      "AND t.tgname = 'wk_list_stamps' AND t.tgenabled = 'A' AND t.tgtype = 60 "
      "AND p.prosrc = ";
  text.append(kServerStampFunctionBody);
  text += ") t WHERE d.id = 1 AND t.triggers = 2)";
  return text;
}

std::string MakeServerSchema() {
  std::string text =
      "CREATE TABLE IF NOT EXISTS wk_list_stamps (\n"
      "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
      "  records_stamp BIGINT NOT NULL,\n"
      "  lists_stamp BIGINT NOT NULL\n"
      ");\n"
      "INSERT INTO wk_list_stamps (id, records_stamp, lists_stamp) "
      "VALUES (1, 0, 0) ON CONFLICT (id) DO NOTHING;\n"
      "CREATE OR REPLACE FUNCTION wk_list_stamps_moved() RETURNS trigger "
      "LANGUAGE plpgsql AS ";
  text.append(kServerStampFunctionBody).append(";\n");
  for (const char* table : {"wk_groups", "wk_memberships"}) {
    text.append("DROP TRIGGER IF EXISTS wk_list_stamps ON ").append(table).append(";\n");
    text.append("CREATE TRIGGER wk_list_stamps AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON ")
        .append(table)
        .append(" FOR EACH STATEMENT EXECUTE FUNCTION wk_list_stamps_moved();\n");
    text.append("ALTER TABLE ").append(table).append(" ENABLE ALWAYS TRIGGER wk_list_stamps;\n");
  }
  return text;
}

}  // namespace

std::string_view ChangeStampSchema(db::Driver driver) {
  if (driver == db::Driver::kPostgresql) {
    static const std::string text = MakeServerSchema();
    return text;
  }
  static const std::string text = MakeSchema();
  return text;
}

std::string_view ServerStampWith() {
  static const std::string text = MakeServerStampWith();
  return text;
}

namespace {

// The stamp alone, read as the statement that lists a user's groups reads it.
const std::string& ServerStampAlone() {
  static const std::string text =
      std::string(ServerStampWith()) + " SELECT records, lists, version FROM stamp";
  return text;
}

}  // namespace

std::optional<ChangeStamp> StampRiddenInThisCall(db::Connection& connection) {
  std::vector<std::optional<std::string>> row;
  if (!connection.RiderRow(&row) || row.size() != 3) return std::nullopt;
  std::int64_t numbers[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!row[i]) return std::nullopt;
    const std::string& text = *row[i];
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), numbers[i]);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  }
  return ChangeStamp{.records = numbers[0], .lists = numbers[1], .schemaVersion = numbers[2]};
}

void RideStampAlong(db::Connection& connection, const db::Statement* besides) {
  if (connection.driver() != db::Driver::kPostgresql) return;
  if (db::Statement* stamp = connection.Prepare(ServerStampAlone()))
    connection.RideAlong(stamp, besides);
}

std::optional<ChangeStamp> ReadChangeStamp(db::Connection& connection) {
  if (connection.driver() != db::Driver::kSqlite) return std::nullopt;
  Query query(connection, kReadStamp);
  if (!query) return std::nullopt;
  for (std::size_t i = 0; i < kTriggers.size(); ++i)
    query->BindText(static_cast<int>(i) + 1, kTriggers[i].text);
  if (query->Step() != db::Status::kRow) return std::nullopt;
  return ChangeStamp{.records = query->ColumnInt(0),
                     .lists = query->ColumnInt(1),
                     .schemaVersion = query->ColumnInt(3),
                     .updates = query->ColumnInt(2)};
}

bool ReadUpdatedGroups(db::Connection& connection, std::int64_t from, std::int64_t to,
                       std::vector<std::int64_t>* groups) {
  groups->clear();
  if (to < from) return false;
  if (to == from) return true;
  Query query(connection, kReadUpdates);
  if (!query) return false;
  query->BindInt(1, from);
  query->BindInt(2, to);
  std::int64_t entries = 0;
  db::Status status;
  while ((status = query->Step()) == db::Status::kRow) {
    groups->push_back(query->ColumnInt(0));
    ++entries;
  }
  // Every position between them holds an entry unless the log lost some (pushed out, or
  // removed by hand); then what changed is not known.
  if (status != db::Status::kDone || entries != to - from) {
    groups->clear();
    return false;
  }
  std::sort(groups->begin(), groups->end());
  groups->erase(std::unique(groups->begin(), groups->end()), groups->end());
  return true;
}

}  // namespace qirra::wk
