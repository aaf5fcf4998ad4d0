/*
 * Carries out checks, registrations and commits with SQL of its own. Each operation works on a
 * FloorConnection, which prepares the statements and finalizes them when it goes, so the statement
 * pointers held elsewhere are borrowed. A call binds its values, steps with StepRow or Write,
 * takes what it needs from the row and only then rewinds. For registration, RegisterFloor passes a
 * SqliteRegistrationStore to WalkRegistration, which drives it.
 */
#include "sqlite_floor.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <limits>

#include "data_sets.h"
#include "installation.h"

namespace zandrik::bench {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// A NULL column gives an empty view, just as empty text does. The view points into memory of the
// statement, so it must be copied or converted before the next step or Rewind.
std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return {};
  // The length is asked for after the text, because sqlite3_column_text may convert the value and
  // the count must be that of the converted form.
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// Binds a text that stays valid until the statement is rewound.
void Bind(sqlite3_stmt* statement, int index, std::string_view text) {
  // SQLITE_STATIC makes SQLite keep the pointer and copy nothing, so the text of a temporary
  // string would be gone by the step.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Steps a statement that gives at most one row; the row stays readable until Rewind.
bool StepRow(sqlite3_stmt* statement) {
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) Fail(std::string("floor statement failed: ") + sqlite3_errstr(rc));
  return false;
}

// Bindings survive the reset and may point at texts that are gone, so every parameter is bound
// again before the next step.
void Rewind(sqlite3_stmt* statement) { sqlite3_reset(statement); }

// Runs a write statement to its end (with RETURNING, the first row's first column).
std::int64_t Write(sqlite3_stmt* statement) {
  std::int64_t returned = 0;
  int rc;
  // Stepping on to SQLITE_DONE completes the statement, which outside a transaction also commits
  // it. Each row overwrites the value; the sequence statement gives just one, and without
  // RETURNING the result stays 0.
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
    returned = sqlite3_column_int64(statement, 0);
  if (rc != SQLITE_DONE) Fail(std::string("floor write failed: ") + sqlite3_errstr(rc));
  Rewind(statement);
  return returned;
}

// The catalogue's rows and nodes through prepared statements of one connection.
class SqliteRegistrationStore final : public RegistrationStore {
 public:
  // Preparing fails on a missing table, so the schema must exist before the store is built. Where
  // several rows match, ORDER BY with LIMIT 1 settles it: the lowest code for a root, the lowest
  // id for a node.
  explicit SqliteRegistrationStore(FloorConnection& connection)
      : findRoot_(connection.Prepare(
            "SELECT code FROM wk_groups WHERE group_type = 3 AND code >= '3000000' "
            "AND code <= '3999999' AND name = ?1 ORDER BY code LIMIT 1")),
        findNode_(connection.Prepare(
            "SELECT code, name FROM wk_groups WHERE workflow_id = ?1 ORDER BY id LIMIT 1")),
        bumpSequence_(connection.Prepare(
            "INSERT INTO wk_code_sequences (parent, last_used) VALUES (?1, 1) "
            "ON CONFLICT (parent) DO UPDATE SET last_used = wk_code_sequences.last_used + 1 "
            "RETURNING last_used")),
        insertNode_(connection.Prepare(
            "INSERT INTO wk_groups (code, name, workflow_id, address, extra_text1, extra_text2, "
            "level, group_type, reserved_head_hex, reserved_tail_hex) "
            "VALUES (?1, ?2, ?3, ?4, '', '', ?5, 3, '00000000', '0000000000000000')")),
        findRow_(connection.Prepare(
            "SELECT rowid, PLUGINID, PLUGINNAME, PLUGINDES, MENUID, MENUNAME, WORKFLOWID "
            "FROM FUN_PERMISSIONS WHERE PLUGINNAME = ?1 AND MENUID = ?2")),
        insertRow_(connection.Prepare(
            "INSERT INTO FUN_PERMISSIONS (PLUGINID, PLUGINNAME, PLUGINDES, MENUID, MENUNAME, "
            "WORKFLOWID) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")) {}

  // An empty string means that no root has this name.
  std::string FindRoot(const std::string& name) override {
    Bind(findRoot_, 1, name);
    std::string code;
    if (StepRow(findRoot_)) code = ColumnText(findRoot_, 0);
    Rewind(findRoot_);
    return code;
  }

  std::string FindNode(const std::string& key) override {
    Bind(findNode_, 1, key);
    std::string code;
    if (StepRow(findNode_)) {
      code = ColumnText(findNode_, 0);
      name_ = ColumnText(findNode_, 1);  // compared by a repeated run, as the import does
    }
    Rewind(findNode_);
    return code;
  }

  // Counts per parent in a single statement: the first call for a parent inserts 1 and returns 1,
  // the next updates the row to 2 and returns 2. ON CONFLICT needs parent to be unique in the
  // table.
  std::int64_t NextInSequence(const std::string& parent) override {
    Bind(bumpSequence_, 1, parent);
    return Write(bumpSequence_);
  }

  // The statement fixes group_type at 3, the value that findRoot_, UserFunctionsFloor and
  // OneShotFloor filter on.
  void InsertNode(const std::string& code, const std::string& name, const std::string& key,
                  const std::string& address, int level) override {
    Bind(insertNode_, 1, code);
    Bind(insertNode_, 2, name);
    Bind(insertNode_, 3, key);
    Bind(insertNode_, 4, address);
    sqlite3_bind_int(insertNode_, 5, level);
    Write(insertNode_);
  }

  bool FindRow(const std::string& pluginName, const std::string& menuId) override {
    Bind(findRow_, 1, pluginName);
    Bind(findRow_, 2, menuId);
    bool found = StepRow(findRow_);
    // Column 0 is the rowid, so columns 1 to 6 land in values_[0] to values_[5].
    if (found) {
      // A repeated run reads the six values, to compare them, as the import's edit does.
      for (int column = 1; column <= 6; ++column)
        values_[column - 1] = ColumnText(findRow_, column);
    }
    Rewind(findRow_);
    return found;
  }

  void InsertRow(const std::string& pluginId, const std::string& pluginName,
                 const std::string& pluginDescription, const std::string& menuId,
                 const std::string& menuName, const std::string& number) override {
    Bind(insertRow_, 1, pluginId);
    Bind(insertRow_, 2, pluginName);
    Bind(insertRow_, 3, pluginDescription);
    Bind(insertRow_, 4, menuId);
    Bind(insertRow_, 5, menuName);
    Bind(insertRow_, 6, number);
    Write(insertRow_);
  }

 private:
  // Borrowed from the connection, so the store must not be used after it is gone.
  sqlite3_stmt* findRoot_;
  sqlite3_stmt* findNode_;
  sqlite3_stmt* bumpSequence_;
  sqlite3_stmt* insertNode_;
  sqlite3_stmt* findRow_;
  sqlite3_stmt* insertRow_;
  std::string name_;
  std::string values_[6];
};

}  // namespace

FloorConnection::FloorConnection(const std::string& path) {
  // Without SQLITE_OPEN_CREATE a missing file is a failure, not a new empty database.
  // SQLITE_OPEN_NOMUTEX drops SQLite's own locking, so only one thread at a time may use the
  // connection.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK)
    Fail("floor cannot open " + path);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
}

FloorConnection::~FloorConnection() {
  // Statements go first: sqlite3_close_v2 would otherwise keep the connection alive until the last
  // of them was finalized.
  for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  sqlite3_close_v2(db_);
}

void FloorConnection::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied and freed before Fail, which throws and would skip the sqlite3_free.
    std::string text = message != nullptr ? message : "";
    sqlite3_free(message);
    Fail(std::string("floor cannot run ") + sql + ": " + text);
  }
}

// SQLite keeps its own copy of the SQL, so the text may come from a temporary string, as it does
// in Committer.
sqlite3_stmt* FloorConnection::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
    Fail(std::string("floor cannot prepare ") + sql + ": " + sqlite3_errmsg(db_));
  statements_.push_back(statement);
  return statement;
}

// Reading stops at the first character that is no digit: " 12abc" gives 12, and "abc" or an empty
// text gives 0.
std::int32_t FloorDecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t magnitude = 0;
  // Digits stop counting once the magnitude passes 2^32: that is beyond both 32-bit limits, yet
  // the largest value reached, 2^32 x 10 + 9, fits easily in 64 bits. "-9999999999" gives
  // 9999999999, is negated and then clamped to -2147483648.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (magnitude <= std::int64_t{1} << 32) magnitude = magnitude * 10 + (text[i] - '0');
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

UserFunctionsFloor::UserFunctionsFloor(FloorConnection& connection)
    : query_(connection.Prepare(
          "SELECT g.workflow_id FROM wk_groups g JOIN wk_memberships m ON m.group_id = g.id "
          "WHERE m.user_id = ?1 AND g.group_type = 3")) {}

// Several groups with the same number collapse into one key. The mapped 1 is only a filler, as
// CachedCheckFloor::Check asks whether the key is there.
void UserFunctionsFloor::Load(std::int32_t userId, FunctionSet& out) {
  out.clear();
  sqlite3_bind_int(query_, 1, userId);
  while (StepRow(query_)) {
    std::int32_t number = FloorDecimalValue(ColumnText(query_, 0));
    if (number > 0) out[number] = 1;
  }
  Rewind(query_);
}

// connection_ is declared before lookup_, so it is open when the statement is prepared. The user's
// numbers are read once, here: later membership changes do not reach this object, while the row is
// read anew by each Check.
CachedCheckFloor::CachedCheckFloor(const std::string& path, std::int32_t userId)
    : connection_(path),
      lookup_(connection_.Prepare(
          "SELECT WORKFLOWID FROM FUN_PERMISSIONS WHERE PLUGINNAME = ?1 AND MENUID = ?2")),
      functions_() {
  UserFunctionsFloor(connection_).Load(userId, functions_);
}

int CachedCheckFloor::Check(std::string_view upperPluginName, std::int32_t menuId) {
  // Enough for the longest value, the 11 characters of -2147483648. to_chars writes no terminator,
  // so the length is taken from end.ptr.
  char digits[12];
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, menuId);
  Bind(lookup_, 1, upperPluginName);
  Bind(lookup_, 2, std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
  std::int32_t number = 0;
  bool found = StepRow(lookup_);
  if (found) number = FloorDecimalValue(ColumnText(lookup_, 0));
  Rewind(lookup_);
  // A WORKFLOWID that is not a positive number converts to 0 or less, which Load never stores, so
  // such a row is refused like a missing one.
  return found && functions_.contains(number) ? 1 : 0;
}

OneShotFloor::OneShotFloor(const std::string& path)
    : connection_(path),
      query_(connection_.Prepare(
          "SELECT 1 FROM FUN_PERMISSIONS p "
          "JOIN wk_groups g ON g.workflow_id = p.WORKFLOWID AND g.group_type = 3 "
          "JOIN wk_memberships m ON m.group_id = g.id AND m.user_id = ?3 "
          "WHERE p.PLUGINNAME = ?1 AND p.MENUID = ?2 LIMIT 1")) {}

// The existence of a joined row is the answer, and LIMIT 1 stops at the first. WORKFLOWID and
// workflow_id are compared as stored, without FloorDecimalValue.
int OneShotFloor::Check(std::int32_t userId, std::string_view upperPluginName,
                        std::string_view menuId) {
  Bind(query_, 1, upperPluginName);
  Bind(query_, 2, menuId);
  sqlite3_bind_int(query_, 3, userId);
  bool allowed = StepRow(query_);
  Rewind(query_);
  return allowed ? 1 : 0;
}

// Fills the two slots that Commit runs in turn. Both hold the same statement where a write can
// simply be repeated; otherwise the second undoes the first, so the data is back as it was after
// every two commits.
Committer::Committer(const std::string& path, What what) : connection_(path), statements_{} {
  if (what == What::kOwnTable) {
    connection_.Exec("CREATE TABLE IF NOT EXISTS bench_commits (n INTEGER)");
    statements_[0] = statements_[1] =
        connection_.Prepare("INSERT INTO bench_commits (n) VALUES (1)");
    return;
  }
  if (what == What::kNewGroup) {
    // Clears the groups of earlier runs, so that they do not pile up and their codes are free
    // again.
    connection_.Exec("DELETE FROM wk_groups WHERE code LIKE 'bench%'");
    // The aggregate makes the SELECT give exactly one row: with 41 as the highest id, the new code
    // is bench42.
    statements_[0] = statements_[1] = connection_.Prepare(
        "INSERT INTO wk_groups (code, name, workflow_id, address, extra_text1, extra_text2, "
        "level, group_type, reserved_head_hex, reserved_tail_hex) "
        "SELECT 'bench' || (max(id) + 1), 'bench', '0', '', '', '', 4, 3, '', '' FROM wk_groups");
    return;
  }
  if (what == What::kGroupRecord) {
    // A last group named "abc" becomes "abcx", and the second statement cuts it back to "abc".
    statements_[0] = connection_.Prepare(
        "UPDATE wk_groups SET name = name || 'x' WHERE id = (SELECT max(id) FROM wk_groups)");
    statements_[1] = connection_.Prepare(
        "UPDATE wk_groups SET name = substr(name, 1, length(name) - 1) "
        "WHERE id = (SELECT max(id) FROM wk_groups)");
    return;
  }
  std::string user = std::to_string(kCommittingUser);
  // As an earlier committer may have left it.
  connection_.Exec(("DELETE FROM wk_memberships WHERE user_id = " + user).c_str());
  statements_[0] = connection_.Prepare(
      ("INSERT INTO wk_memberships (user_id, group_id) SELECT " + user + ", min(id) FROM wk_groups")
          .c_str());
  statements_[1] =
      connection_.Prepare(("DELETE FROM wk_memberships WHERE user_id = " + user).c_str());
}

// No transaction is open here, so each statement commits by itself when StepRow takes it to its
// end.
void Committer::Commit() {
  sqlite3_stmt* statement = statements_[next_];
  next_ = 1 - next_;
  if (StepRow(statement)) Fail("a write gave a row");
  Rewind(statement);
}

void RegisterFloor(const std::string& path, const CatalogueShape& shape, FloorWrites writes) {
  FloorConnection connection(path);
  SqliteRegistrationStore store(connection);
  // IMMEDIATE takes the write lock at the start, so the walk's reads need not be upgraded to a
  // write halfway, which can fail as busy. If the walk throws, COMMIT is skipped and closing the
  // connection rolls everything back.
  if (writes == FloorWrites::kOneTransaction) connection.Exec("BEGIN IMMEDIATE");
  WalkRegistration(store, shape, writes);
  if (writes == FloorWrites::kOneTransaction) connection.Exec("COMMIT");
}

void LoadRowsDirectly(const std::string& path, const CatalogueShape& shape) {
  FloorConnection connection(path);
  sqlite3_stmt* insert = connection.Prepare(
      "INSERT INTO FUN_PERMISSIONS (PLUGINID, PLUGINNAME, PLUGINDES, MENUID, MENUNAME, "
      "WORKFLOWID) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  // One commit covers plugins x menus rows, 20000 for 200 plug-ins of 100 entries, instead of one
  // commit for each row.
  connection.Exec("BEGIN IMMEDIATE");
  for (int p = 1; p <= shape.plugins; ++p) {
    std::string pluginId = std::to_string(p);
    std::string pluginName = PluginName(p);
    std::string description = PluginDescription(p);
    for (int m = 1; m <= shape.menus; ++m) {
      std::string menuId = std::to_string(m);
      std::string menuName = MenuName(m);
      std::string number = std::to_string(FunctionNumber(p, m));
      // All six strings outlive Write, which rewinds the statement before the inner ones are
      // destroyed.
      Bind(insert, 1, pluginId);
      Bind(insert, 2, pluginName);
      Bind(insert, 3, description);
      Bind(insert, 4, menuId);
      Bind(insert, 5, menuName);
      Bind(insert, 6, number);
      Write(insert);
    }
  }
  connection.Exec("COMMIT");
}

// Call it while no other connection is using the file, since a reader or writer can keep the log
// from being emptied.
void SettleDatabase(const std::string& path) {
  FloorConnection connection(path);
  connection.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::int64_t CountRows(const std::string& path, const char* table) {
  FloorConnection connection(path);
  // A table name cannot be a bound parameter, so it is joined into the SQL.
  std::string sql = std::string("SELECT count(*) FROM ") + table;
  sqlite3_stmt* count = connection.Prepare(sql.c_str());
  if (!StepRow(count)) Fail("cannot count " + sql);
  return sqlite3_column_int64(count, 0);
}

std::string DumpRegistration(const std::string& path) {
  FloorConnection connection(path);
  static constexpr const char* kQueries[] = {
      "SELECT PLUGINID, PLUGINNAME, PLUGINDES, MENUID, MENUNAME, WORKFLOWID "
      "FROM FUN_PERMISSIONS ORDER BY rowid",
      "SELECT code, name, workflow_id, address, extra_text1, extra_text2, level, group_type, "
      "reserved_head_hex, reserved_tail_hex FROM wk_groups ORDER BY id",
      "SELECT parent, last_used FROM wk_code_sequences ORDER BY parent"};
  std::string dump;
  for (const char* sql : kQueries) {
    sqlite3_stmt* query = connection.Prepare(sql);
    while (StepRow(query)) {
      // The width comes from the statement, as the three queries differ in it. A sequence row with
      // parent 3 and last_used 2 gives "3|2|", and a NULL looks the same as empty text.
      for (int column = 0; column < sqlite3_column_count(query); ++column) {
        dump += ColumnText(query, column);
        dump += '|';
      }
      dump += '\n';
    }
    Rewind(query);
    // Written even after a table without rows, so the sections of two dumps stay aligned.
    dump += "--\n";
  }
  return dump;
}

}  // namespace zandrik::bench
