// SQLite behind Connection and Statement. The only file that calls SQLite, apart from the
// translation of its result codes (sqlite_status.cc), the online backup (sqlite_backup.cc) and
// the diagnosis of a database file (sqlite_diagnosis.cc).
//
// Every statement is prepared once per connection and kept (SQLITE_PREPARE_PERSISTENT). A
// statement that is left stepping holds a read snapshot, so users rewind it after each use
// and Recycle() rewinds whatever is still active before the pool lends the connection again.
//
// Texts are bound from buffers that each statement keeps (SQLITE_STATIC), so that binding the
// same parameters again and again takes no memory once the buffers have grown; SQLite itself
// would copy every text bound SQLITE_TRANSIENT into fresh memory.
//
// Whether the database file was removed or replaced (Moved) is asked of SQLite, which stats
// the file, only when the file's change stamp no longer vouches for its name; before a write
// the stamp is asked now, not from the caller's scope (qirra/file_watch.h).
//
// The commit mark is the header of the write-ahead log's shared index (its format is SQLite's
// documented wal-index format), read as SQLite's readers read it: the first copy, a barrier,
// the second copy, and taken only when both agree. Every commit rewrites it; a checkpoint that
// restarts the log changes its salts.
//
// A table's columns are kept once read, while the commit mark read before the reading stands:
// a schema change is a commit too. A statement that SQLite had to prepare again (the schema
// changed under it) or that names a table or column that is gone drops them as well.
#include "sqlite_backend.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "actor.h"
#include "qirra/file_watch.h"
#include "sqlite_file_name.h"
#include "sqlite_status.h"
#include "statement_cache.h"

namespace qirra::db::detail {
namespace {

// The wal-index: regions of 32 KiB; its header, two copies of 48 bytes, opens the first; the
// byte `isInit` is 12 bytes into a copy.
constexpr int kLogIndexRegionBytes = 32768;
constexpr std::size_t kLogHeaderBytes = 48;
constexpr std::size_t kLogIsInitOffset = 12;

// The header's last 8 bytes are two checksums of the 40 before them, 32-bit words in the
// machine's byte order, as SQLite computes them.
bool HeaderChecksumHolds(const unsigned char* header) {
  std::uint32_t words[kLogHeaderBytes / 4];
  std::memcpy(words, header, sizeof words);
  std::uint32_t s1 = 0;
  std::uint32_t s2 = 0;
  for (std::size_t i = 0; i < 10; i += 2) {
    s1 += words[i] + s2;
    s2 += words[i + 1] + s1;
  }
  return s1 == words[10] && s2 == words[11];
}

class SqliteConnection;

class SqliteStatement final : public Statement {
 public:
  // One buffer a parameter, made now: growing the vector later would move the buffers that
  // earlier bindings point into.
  SqliteStatement(SqliteConnection& owner, sqlite3_stmt* statement)
      : owner_(owner),
        statement_(statement),
        texts_(static_cast<std::size_t>(sqlite3_bind_parameter_count(statement))) {}
  ~SqliteStatement() override { sqlite3_finalize(statement_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Users rewind before and after each use; what is rewound already costs nothing again.
  void Reset() override {
    if (stepped_) sqlite3_reset(statement_);
    if (bound_) sqlite3_clear_bindings(statement_);
    stepped_ = false;
    bound_ = false;
    bindFailure_ = SQLITE_OK;
  }
  void BindText(int index, std::string_view value) override {
    if (index < 1 || static_cast<std::size_t>(index) > texts_.size()) {
      Note(SQLITE_RANGE);
      return;
    }
    bound_ = true;
    std::string& text = texts_[static_cast<std::size_t>(index - 1)];
    text.assign(value.data() != nullptr ? value.data() : "", value.size());
    // The buffer outlives the binding: it is only rewritten by the next BindText of the index.
    Note(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC,
                             SQLITE_UTF8));
  }
  void BindInt(int index, std::int64_t value) override {
    bound_ = true;
    Note(sqlite3_bind_int64(statement_, index, value));
  }
  Status Step() override;
  bool ColumnIsNull(int column) override {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
  }
  std::string_view ColumnText(int column) override {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
  }
  std::int64_t ColumnInt(int column) override { return sqlite3_column_int64(statement_, column); }

 private:
  // A failed bind is reported by the next Step, which then does not run.
  void Note(int rc) {
    if (rc != SQLITE_OK && bindFailure_ == SQLITE_OK) bindFailure_ = rc;
  }

  SqliteConnection& owner_;
  sqlite3_stmt* statement_;
  int bindFailure_ = SQLITE_OK;
  bool stepped_ = false;            // stepped since it was last rewound
  int reprepared_ = 0;              // SQLite's count of its preparing it again
  bool bound_ = false;              // bound since its bindings were last cleared
  std::vector<std::string> texts_;  // the bound texts, by parameter index less one
};

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(sqlite3* db, std::string path, FileStamp stamp)
      : db_(db), path_(std::move(path)), stamp_(stamp) {}
  ~SqliteConnection() override {
    statements_.clear();  // finalized before the close
    sqlite3_close_v2(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  Driver driver() const override { return Driver::kSqlite; }

  Statement* Prepare(std::string_view sql) override {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second.get();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    if (rc != SQLITE_OK) {
      Record(rc);
      return nullptr;
    }
    // One statement per text: a second one after it would never run.
    std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    if (raw == nullptr || !IsBlankSql(rest)) {
      sqlite3_finalize(raw);
      last_ = Status::kError;
      return nullptr;
    }
    auto statement = std::make_unique<SqliteStatement>(*this, raw);
    Statement* result = statement.get();
    statements_.emplace(std::string(sql), std::move(statement));
    last_ = Status::kOk;
    return result;
  }

  Status Exec(std::string_view sql) override {
    columns_.clear();  // a schema statement of its own
    std::string text(sql);
    return Record(sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr));
  }

  Status Begin(bool write) override {
    // A write to a file that was removed or replaced would be lost with it.
    if (write && Moved(true)) {
      broken_ = true;
      return last_ = Status::kBroken;
    }
    return RunOnce(write ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  Status Commit() override { return RunOnce("COMMIT"); }
  Status Rollback() override {
    // SQLite ends the transaction by itself after some failures; nothing is left to undo.
    if (sqlite3_get_autocommit(db_)) return last_ = Status::kOk;
    return RunOnce("ROLLBACK");
  }

  std::vector<std::string> TableColumns(std::string_view table) override {
    MarkedRead read(*this, Memo::kColumns);
    if (!read.marked()) {
      columns_.clear();
      return ReadColumns(table);
    }
    if (read.mark() == columnsMark_) {
      for (const KnownColumns& known : columns_)
        if (known.table.size() == table.size() &&
            sqlite3_strnicmp(known.table.data(), table.data(), static_cast<int>(table.size())) == 0)
          return known.columns;
    } else {
      columns_.clear();
    }
    std::vector<std::string> columns = ReadColumns(table);
    // A table that is missing is not remembered: it may be made any time.
    if (!columns.empty() && read.NothingCommittedSinceMark()) {
      if (columns_.empty()) columnsMark_ = read.mark();
      if (columnsMark_ == read.mark()) columns_.push_back({std::string(table), columns});
    }
    return columns;
  }

  bool ReadCommitMark(CommitMark* mark) override {
    const volatile unsigned char* header = LogIndexHeader();
    if (header == nullptr) return false;
    // Read a word at a time (the mapping is page-aligned): a check reads the mark twice.
    // SQLite writes the second copy before the first, so no word of the second copy may be
    // read before the first copy: each word of the first is an acquire load. (A fence
    // between the two copies would do as well, but ThreadSanitizer cannot follow a fence.)
    using Word = std::uint64_t;  // eight-byte words: half the loads of SQLite's own four
    constexpr std::size_t kWords = kLogHeaderBytes / sizeof(Word);
    static_assert(kLogHeaderBytes % sizeof(Word) == 0);
    static_assert(std::atomic_ref<Word>::is_always_lock_free);
    auto* words = const_cast<Word*>(reinterpret_cast<const volatile Word*>(header));
    Word first[kWords];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kWords; ++i)
      first[i] = std::atomic_ref<Word>(words[i]).load(std::memory_order_acquire);
    bool same = true;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kWords; ++i)
      same = std::atomic_ref<Word>(words[kWords + i]).load(std::memory_order_relaxed) == first[i] &&
             same;
    // Copies that differ are being written; an index not yet made up, or a copy whose checksum
    // does not hold, is no mark either. A header of the same bytes as the last one whose
    // checksum held holds it too: a check that finds nothing committed computes none.
    if (!same) return false;
    Word differ = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kWords; ++i) differ |= first[i] ^ checkedHeader_[i];
    unsigned char bytes[kLogHeaderBytes];
    std::memcpy(bytes, first, sizeof bytes);
    if (differ != 0 || !headerChecked_) {
      if (bytes[kLogIsInitOffset] == 0 || !HeaderChecksumHolds(bytes)) return false;
      std::memcpy(checkedHeader_, first, sizeof checkedHeader_);
      headerChecked_ = true;
    }
    WriteMark(mark, bytes, kLogHeaderBytes);
    return true;
  }

  // Once SQLite keeps the database in WAL mode.
  void NoteJournalMode(bool wal) noexcept { wal_ = wal; }

  // Drops the columns kept: the schema may have changed.
  void ForgetColumns() noexcept { columns_.clear(); }

  // Also true when the file was removed or replaced since it was opened: the connection
  // would go on reading the old one.
  bool Broken() const override { return broken_ || Moved(false); }
  bool Replaced() const override { return Moved(false); }
  Status LastStatus() const override { return last_; }

  std::string RowIdColumn(std::string_view /*table*/,
                          const std::vector<std::string>& tableColumns) override {
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
      bool shadowed = false;
      for (const std::string& column : tableColumns)
        if (sqlite3_stricmp(column.c_str(), alias) == 0) shadowed = true;
      if (!shadowed) return alias;
    }
    return {};
  }

  std::string RowIdColumnDefinition() const override { return {}; }

  bool Recycle() override {
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s != nullptr;
         s = sqlite3_next_stmt(db_, s))
      if (sqlite3_stmt_busy(s)) sqlite3_reset(s);
    if (!sqlite3_get_autocommit(db_)) Rollback();
    return !Broken() && sqlite3_get_autocommit(db_);
  }

  // Translates `rc`, remembers it as LastStatus() and marks the connection broken where the
  // failure calls for it.
  Status Record(int rc) {
    last_ = StatusFromSqlite(rc, rc == SQLITE_OK ? nullptr : sqlite3_errmsg(db_));
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
      AfxNoteDataFailure(CauseFromSqlite(rc, sqlite3_errmsg(db_)));
    if (last_ == Status::kBroken) broken_ = true;
    if (last_ == Status::kNoTable) ForgetColumns();
    return last_;
  }

 private:
  // SQLite's own mapping of the first region of the shared index, which lives as long as the
  // connection; null outside WAL mode or before SQLite has mapped it.
  const volatile unsigned char* LogIndexHeader() {
    if (logIndex_ != nullptr || !wal_) return logIndex_;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2 ||
        file->pMethods->xShmMap == nullptr)
      return nullptr;
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kLogIndexRegionBytes, 0, &region) != SQLITE_OK)
      return nullptr;
    logIndex_ = static_cast<const volatile unsigned char*>(region);
    return logIndex_;
  }

  std::vector<std::string> ReadColumns(std::string_view table) {
    std::vector<std::string> columns;
    Statement* query = Prepare("SELECT name FROM pragma_table_info(?1)");
    if (query == nullptr) return columns;
    query->Reset();
    query->BindText(1, table);
    Status status;
    while ((status = query->Step()) == Status::kRow) columns.emplace_back(query->ColumnText(0));
    query->Reset();
    if (status != Status::kDone) columns.clear();
    return columns;
  }

  bool Moved(bool now) const {
    // A connection from the pool may carry another thread's stamp: this thread then asks its
    // own watcher alone, as its other stamps do, and threads stop sharing a descriptor.
    if (now) {
      if (UntouchedSinceStampIgnoringScope(stamp_)) {
        KeepOnThisThread(stamp_);
        return false;
      }
    } else if (UntouchedSinceStampKeptHere(stamp_)) {
      return false;
    }
    // Taken before SQLite looks: a replacement after the look ends this stamp too.
    FileStamp fresh = WatchFile(path_);
    int moved = 0;
    bool gone = sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
                moved != 0;
    if (!gone) stamp_ = fresh;
    return gone;
  }

  Status RunOnce(std::string_view sql) {
    Statement* statement = Prepare(sql);
    if (statement == nullptr) return last_;
    statement->Reset();
    Status status = statement->Step();
    statement->Reset();
    return last_ = status == Status::kDone ? Status::kOk : status;
  }

  struct KnownColumns {
    std::string table;
    std::vector<std::string> columns;
  };

  sqlite3* db_;
  std::string path_;
  mutable FileStamp stamp_;  // vouches that the file at path_ is the one opened
  std::vector<KnownColumns> columns_;
  CommitMark columnsMark_;  // the commit mark that columns_ hold for
  bool wal_ = false;
  const volatile unsigned char* logIndex_ = nullptr;
  // The last header of the log's index whose checksum held, once there is one.
  std::uint64_t checkedHeader_[kLogHeaderBytes / sizeof(std::uint64_t)] = {};
  bool headerChecked_ = false;
  StatementCache<SqliteStatement> statements_;
  Status last_ = Status::kOk;
  bool broken_ = false;
};

Status SqliteStatement::Step() {
  if (bindFailure_ != SQLITE_OK) return owner_.Record(bindFailure_);
  stepped_ = true;
  int rc = sqlite3_step(statement_);
  // Prepared again: the schema changed, and the columns that the connection keeps may have.
  int reprepared = sqlite3_stmt_status(statement_, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (reprepared != reprepared_) {
    reprepared_ = reprepared;
    owner_.ForgetColumns();
  }
  if (rc == SQLITE_ROW) return Status::kRow;
  if (rc == SQLITE_DONE) return Status::kDone;
  return owner_.Record(rc);
}

// SetActor's setting on this connection: a temporary table holds the actor (bound, never part
// of the SQL), and a temporary trigger gives it to the record table's new rows that have none.
// A database without the record table (not yet made) only gets the table.
bool GiveActor(SqliteConnection& connection) {
  const ActorSetting* setting = Actor();
  if (setting == nullptr) return true;
  if (connection.Exec("CREATE TEMP TABLE IF NOT EXISTS qirra_actor (actor TEXT NOT NULL); "
                      "DELETE FROM temp.qirra_actor") != Status::kOk)
    return false;
  Statement* insert = connection.Prepare("INSERT INTO temp.qirra_actor (actor) VALUES (?)");
  if (insert == nullptr) return false;
  insert->Reset();
  insert->BindText(1, setting->actor);
  Status inserted = insert->Step();
  insert->Reset();
  if (inserted != Status::kDone) return false;
  Statement* has =
      connection.Prepare("SELECT 1 FROM pragma_table_info(?, 'main') WHERE name = 'actor'");
  if (has == nullptr) return false;
  has->Reset();
  has->BindText(1, setting->recordTable);
  bool hasTable = has->Step() == Status::kRow;
  has->Reset();
  if (!hasTable) return true;
  const std::string table = QuoteIdentifier(setting->recordTable);
  return connection.Exec(
             "CREATE TEMP TRIGGER IF NOT EXISTS qirra_actor_given AFTER INSERT ON main." + table +
             " WHEN NEW.actor IS NULL BEGIN UPDATE " + table +
             " SET actor = (SELECT actor FROM temp.qirra_actor) WHERE rowid = "
             "NEW.rowid; END") == Status::kOk;
}

// Connection settings. A database that cannot be written (opened read-only, or a
// write-protected file that SQLite opened for reading) keeps the journal mode it has.
bool Configure(SqliteConnection& connection, sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kSqliteBusyTimeoutMs);
  // A quoted name is a name only: by default SQLite reads a "column" that the table lacks as
  // a text, so a statement prepared before another connection dropped the column would go on
  // answering with the column's name for its value instead of failing.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  if (!sqlite3_db_readonly(db, "main") && connection.Exec("PRAGMA journal_mode=WAL") != Status::kOk)
    return false;
  if (connection.Exec("PRAGMA synchronous=NORMAL") != Status::kOk) return false;
  // Reads the schema, so a file that is no database is refused here and not at first use.
  if (connection.Exec("PRAGMA schema_version") != Status::kOk) return false;
  Statement* mode = connection.Prepare("PRAGMA journal_mode");
  if (mode == nullptr) return false;
  mode->Reset();
  bool wal =
      mode->Step() == Status::kRow && sqlite3_stricmp(mode->ColumnText(0).data(), "wal") == 0;
  mode->Reset();
  connection.NoteJournalMode(wal);
  return !sqlite3_db_readonly(db, "main") ? GiveActor(connection) : true;
}

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path, OpenMode mode, bool readOnly) {
  int flags = SQLITE_OPEN_NOMUTEX;  // one thread at a time holds a connection (the pool)
  if (readOnly)
    flags |= SQLITE_OPEN_READONLY;
  else
    flags |= SQLITE_OPEN_READWRITE | (mode == OpenMode::kCreate ? SQLITE_OPEN_CREATE : 0);
  // Taken before the file is opened, so that it vouches for the file that is.
  FileStamp stamp = WatchFile(path);
  sqlite3* db = nullptr;
  if (int rc = sqlite3_open_v2(detail::SqliteFileName(path).c_str(), &db, flags, nullptr);
      rc != SQLITE_OK) {
    AfxNoteDataFailure(CauseFromSqlite(rc, db != nullptr ? sqlite3_errmsg(db) : nullptr));
    sqlite3_close_v2(db);
    return nullptr;
  }
  auto connection = std::make_unique<SqliteConnection>(db, path, stamp);
  if (!Configure(*connection, db)) return nullptr;
  return connection;
}

}  // namespace qirra::db::detail
