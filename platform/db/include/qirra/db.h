// platform/db: data sources and connections, shared by the data-access library (ado) and the
// group directory (wk). Not a public header: hosts never see it.
//
// - The registry: data sources named in "datasources.ini" (found like the settings file,
//   parsed with the settings reader's INI rules, re-read when the file changes).
// - Backends behind `Connection` and `Statement`: SQLite (sqlite_backend.cc) and PostgreSQL
//   (postgres_backend.cc, over libpq). SQL handed to a backend is the library's own text, never
//   text from outside; parameters are written `?` and bound by index (1-based), and the
//   PostgreSQL backend rewrites them to `$n`. Texts are code page 936 bytes on both (PostgreSQL
//   sessions use client_encoding GBK); a text bound on PostgreSQL cannot hold a NUL byte.
// - A connection pool per database and credentials, safe to share between threads: a `Lease`
//   gives one thread a connection and hands it back when destroyed; a broken connection is
//   dropped instead of returned.
// - Every backend error is translated to a `Status` in one place per backend.
// - The last connection of a process is closed when the library is unloaded or the process
//   exits normally, so that SQLite folds its log into the database file and removes it; a
//   lease returned after that closes its connection at once.
//
// Nothing here throws for a database failure; std::bad_alloc may pass through.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qirra/file_watch.h"
#include "qirra/memo.h"
#include "qirra/types.h"

namespace qirra::db {

enum class Driver { kSqlite, kPostgresql };

struct DataSource {
  std::string name;  // the section name, as written
  Driver driver = Driver::kSqlite;
  int kind = 1;          // `kind =`, else 1 for SQLite and 2 for PostgreSQL
  std::string path;      // SQLite: the database file, made absolute against the registry's folder
  std::string conninfo;  // PostgreSQL: libpq conninfo without a password
  std::string login;     // PostgreSQL: the role
  std::string passwordFile;  // PostgreSQL: made absolute like `path`
  bool readOnly = false;     // `read_only = yes`: connections never write
  // PostgreSQL, `changes = notify`: the tables that init-db makes send a change signal, and
  // what was read is kept while no change was signalled (Connection::ReadCommitMark).
  bool notifyChanges = false;
  // PostgreSQL, `idle_timeout = SECONDS`: the server ends a session that stayed idle (outside
  // a transaction) this long, so that a host gives back its connection slot while it does
  // nothing; the next command connects anew. 0: never. The listening session of the change
  // signal is exempt.
  int idleTimeoutSeconds = kDefaultIdleTimeoutSeconds;
  static constexpr int kDefaultIdleTimeoutSeconds = 60;
  // POSIX: `path` or `password_file` is written in UTF-8, as setup wrote paths before they
  // were code page 936 text like the rest of the file; taken as it stands.
  bool pathInUtf8 = false;
  // PostgreSQL, `pooler = transaction`: conninfo leads to a pooler in transaction mode
  // (PgBouncer's pool_mode = transaction), which may give each transaction another server
  // session. Nothing then outlives a transaction: statements are sent unnamed, the session's
  // settings are made in each transaction, and idle sessions are left to the pooler
  // (idle_timeout has no effect).
  bool transactionPooler = false;
  // PostgreSQL, `listen_conninfo`: where the change signal's listening session connects
  // instead of conninfo (without a password). Under the pooler, `changes = notify` needs it,
  // naming the server itself: a pooler does not pass notices on.
  std::string listenConninfo;

  bool operator==(const DataSource&) const = default;
};

// The versions of the SQLite and libpq libraries in use, e.g. "3.40.1" and "15.5" (libpq:
// "none ..." in a build without PostgreSQL), for a tool's --version.
QIRRA_DB_API std::string SqliteVersion();
QIRRA_DB_API std::string LibpqVersion();

// Where the registry is read from: ResolvePath("datasources.ini") of the INI layer.
QIRRA_DB_API std::string RegistryPath();

// The data source named `name` (compared like INI section names, but never trimmed: a name
// of blanks names nothing), or nullopt when the registry or the name is missing or its
// section does not describe a usable data source (unknown `driver`, an SQLite source without
// `path`, a `kind` or `read_only` that is not understood, a `conninfo` that holds a password
// or cannot be read). Costs a lookup while the file is unchanged (and a stat of it where its
// change stamp cannot vouch for it, see qirra/ini.h).
QIRRA_DB_API std::optional<DataSource> FindDataSource(std::string_view name);
// The same, and `*vouching` (not null) a change stamp of the registry file taken before it was
// read: while UntouchedSinceStamp(*vouching), the answer for `name` stands. A handle that keeps its
// data source so learns at no cost that the registry entry may have changed.
QIRRA_DB_API std::optional<DataSource> FindDataSource(std::string_view name, FileStamp* vouching);

// Why the registry's section `name` describes no usable data source, in words for the person
// who edits the file (e.g. that its conninfo holds a password); empty when it does, or when
// there is no such section. For diagnostics (the CLI's doctor).
QIRRA_DB_API std::string DataSourceProblem(std::string_view name);

// FindDataSource(name)'s kind, 0 when it gives none: the question that every cached check
// asks. While the registry's change stamp (qirra/file_watch.h) vouches for it, the answer
// that the calling thread got last is given again without a look at the file; the call then
// takes no lock and no memory.
QIRRA_DB_API int DataSourceKind(std::string_view name);

// Login and password for a data source. The password is wiped when the object is destroyed
// or overwritten.
class QIRRA_DB_API Credentials {
 public:
  Credentials() = default;
  Credentials(std::string login, std::string password);
  Credentials(const Credentials& other);
  Credentials& operator=(const Credentials& other);
  ~Credentials();
  const std::string& login() const { return login_; }
  const std::string& password() const { return password_; }

 private:
  std::string login_;
  std::string password_;
};

// The credentials that the registry gives for `source` (PostgreSQL: `login` and the content
// of `password_file`, which must be owner-only); nullopt when the password file cannot be
// used. SQLite sources give empty credentials.
QIRRA_DB_API std::optional<Credentials> CredentialsFor(const DataSource& source);

// Why CredentialsFor(source) gives nothing, in words for the person who fixes it (e.g. that
// the password file may be read by its group, and its mode); empty when it gives credentials.
// For diagnostics (the CLI's doctor and setup); the password is never part of the text.
QIRRA_DB_API std::string PasswordFileProblem(const DataSource& source);

enum class Status {
  kOk,
  kRow,         // Step: a row is ready
  kDone,        // Step: no more rows
  kBusy,        // locked by another connection past the busy timeout
  kConstraint,  // a unique or other constraint failed
  kReadOnly,    // the database cannot be written
  kNoTable,     // a table or column named in the statement does not exist, or (PostgreSQL,
                // inside a transaction) a prepared statement's result changed shape with its
                // table; it is prepared again at its next run
  kCantOpen,    // the database cannot be opened or reached
  kBroken,      // the connection is unusable; it will be dropped
  kError,       // anything else
};

class QIRRA_DB_API Statement {
 public:
  virtual ~Statement();
  // Rewinds and clears every binding.
  virtual void Reset() = 0;
  virtual void BindText(int index, std::string_view value) = 0;
  virtual void BindInt(int index, std::int64_t value) = 0;
  // kRow, kDone or an error status.
  virtual Status Step() = 0;
  // Column reads address the current row, 0-based; texts are valid until the next Step or
  // Reset. A NULL reads as empty text and 0.
  virtual bool ColumnIsNull(int column) = 0;
  virtual std::string_view ColumnText(int column) = 0;
  virtual std::int64_t ColumnInt(int column) = 0;
};

// A mark of what a database has committed: two marks of one database are equal only when
// nothing was committed in between. Opaque: a backend writes it (Connection::WriteMark), every
// other user only compares marks, and keeps what it read through a MarkedRead. A mark made
// here holds nothing.
class CommitMark {
 public:
  // Compared a word at a time, without a branch per word: every cached read compares a mark.
  bool operator==(const CommitMark& other) const noexcept {
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < kWords; ++i) differ |= words_[i] ^ other.words_[i];
    return differ == 0;
  }

 private:
  friend class Connection;
  static constexpr std::size_t kBytes = 48;
  static constexpr std::size_t kWords = kBytes / sizeof(std::uint64_t);
  std::uint64_t words_[kWords] = {};
};

// Where a session with a server is, as the client library reports it for the open session: the
// host (a name, an address, or the folder of a local socket), the port and the database, the
// numeric address connected to, and whether the session is encrypted. It never holds a
// password.
struct Endpoint {
  std::string host;
  std::string port;
  std::string database;
  std::string address;     // the server's address that the session reached; empty on a local socket
  bool encrypted = false;  // TLS
  std::string protocol;    // with TLS: its version ("TLSv1.3")
  std::string cipher;      // with TLS: the cipher suite
};

// Whether the session of `endpoint` stays on this machine: a local socket, a loopback address
// (127.0.0.0/8, ::1) or localhost. Judged by the address reached when there is one, so that a
// host name given with a loopback hostaddr (a tunnel) counts as local and a name that resolves
// elsewhere does not.
QIRRA_DB_API bool OnThisMachine(const Endpoint& endpoint);

class QIRRA_DB_API Connection {
 public:
  Connection() noexcept;
  virtual ~Connection();
  // A number that no other connection of the process has had, so that a connection is told
  // apart from one made later at the same address (callers that keep its statements).
  std::uint64_t serial() const noexcept { return serial_; }
  virtual Driver driver() const = 0;
  // A prepared statement for `sql`, prepared once and kept by the connection for its life
  // (so preparing the same text again costs a lookup). Null when it cannot be prepared;
  // LastStatus() then tells why.
  virtual Statement* Prepare(std::string_view sql) = 0;
  // Runs one or more statements without parameters (schema, transactions).
  virtual Status Exec(std::string_view sql) = 0;
  // A write transaction takes the write lock at once (SQLite: BEGIN IMMEDIATE).
  virtual Status Begin(bool write) = 0;
  virtual Status Commit() = 0;
  virtual Status Rollback() = 0;
  // The column names of `table` in declared order, as the database has them now; empty when
  // there is no such table.
  virtual std::vector<std::string> TableColumns(std::string_view table) = 0;
  // The same as this connection last learnt it, which may cost nothing: PostgreSQL keeps a
  // table's columns for the session's life (until the session changes a schema itself, a
  // command fails or the session is made anew), so another session may have changed them
  // since. Every statement names its columns, so a stale list shows only as a name that the
  // list lacks, or as a statement that fails with kNoTable: a caller then asks TableColumns.
  // Other backends answer as TableColumns does.
  virtual std::vector<std::string> KnownTableColumns(std::string_view table);
  // True once the connection has failed in a way that makes it unusable, or (SQLite) when
  // its database file was removed or replaced since it was opened, or (PostgreSQL) when the
  // server has closed it (a restart). The pool drops a broken connection. A PostgreSQL one
  // held on loan connects anew at its next command, except while a transaction that was lost
  // with the session is still open: until Commit or Rollback ends it (and fails), every
  // command fails. No backend ever sends a command again whose outcome is unknown.
  virtual bool Broken() const = 0;
  // True when the database that the connection reads is no longer the one at its path (SQLite:
  // the file was removed or replaced), so that a handle that holds the connection opens the
  // path anew. Costs no system call while the file's change stamp vouches for it; no other
  // backend has a path.
  virtual bool Replaced() const;
  virtual Status LastStatus() const = 0;
  // The expression that names a row's stable id in `table`, whose columns (as TableColumns
  // lists them) are `tableColumns`; empty when it has none. SQLite: the first of rowid,
  // _rowid_, oid that no column shadows. PostgreSQL: the row-id column that
  // RowIdColumnDefinition() gives a new table, when the table has it; TableColumns leaves that
  // column out.
  virtual std::string RowIdColumn(std::string_view table,
                                  const std::vector<std::string>& tableColumns) = 0;
  // The column definition that a CREATE TABLE must hold for RowIdColumn to find a row id in
  // the new table; empty when every table has one already (SQLite).
  virtual std::string RowIdColumnDefinition() const = 0;
  // Makes the connection ready for its next user: every statement rewound, any open
  // transaction rolled back. False when that fails, or when the connection is broken as far as
  // it knows without asking (PostgreSQL: without a look at the socket); the pool then drops
  // the connection.
  virtual bool Recycle() = 0;
  // The database's commit mark, read without a transaction or a system call; false when the
  // backend has none to give (then nothing read may be kept). SQLite in WAL mode: the header of
  // the log's shared index, which every commit rewrites. PostgreSQL under the change signal
  // (`changes = notify`): the notices that the process's listening session received
  // (change_signal.h); else none.
  virtual bool ReadCommitMark(CommitMark* mark);
  // Makes `table` (made by the caller) move the commit marks of every process when it is
  // written: on PostgreSQL under the change signal, a trigger; elsewhere nothing is needed.
  virtual Status WatchChanges(std::string_view table);
  // Where the session is (PostgreSQL); nullopt for a backend without a server (SQLite).
  virtual std::optional<Endpoint> ServerEndpoint() const;
  // PostgreSQL: `rider`, a statement of this connection without parameters, is sent with the
  // first statement that the connection runs in each later call (qirra::FileWatchScope) of the
  // thread that holds it, outside transactions, in the same round trip, just before it (each
  // with a snapshot of its own, taken within that call; a rider that fails does not keep the
  // statement from running). It rides for as long as every call
  // it rode in asked for its row (RiderRow): the first call that did not ends it, so that a
  // thread that stops asking stops paying for it. Nothing rides elsewhere, behind a pooler, or
  // outside a call.
  // `besides`, when given, is a statement that reads what the rider reads: it rides with none.
  virtual void RideAlong(Statement* rider, const Statement* besides = nullptr);
  // The rider's first row as it came back in the calling thread's current call (a value for each
  // column, nullopt for NULL); false when it did not ride in this call or gave no row.
  virtual bool RiderRow(std::vector<std::optional<std::string>>* row);

 protected:
  // Sets `mark` to the first `size` bytes at `bytes` (at most 48; the rest zero), for backends.
  // Inline, so that a backend's constant size makes plain moves of it.
  static void WriteMark(CommitMark* mark, const void* bytes, std::size_t size) noexcept {
    if (size > CommitMark::kBytes) size = CommitMark::kBytes;
    unsigned char* to = reinterpret_cast<unsigned char*>(mark->words_);
    std::memcpy(to, bytes, size);
    std::memset(to + size, 0, CommitMark::kBytes - size);
  }

 private:
  std::uint64_t serial_;
};

// The one way that a cache keeps something read from a database: a mark is taken before the
// read, what the cache holds under that mark is the database's content now, and what the read
// gives may be kept under the mark only when the mark found after the read is still the same
// one (nothing was committed meanwhile). Every commit of any connection of any process changes
// the mark and so ends everything kept under the old one.
//
//   MarkedRead read(connection, Memo::kColumns);
//   if (read.marked() && cache.Find(read.mark())) return the kept answer;
//   read afresh;
//   if (read.NothingCommittedSinceMark()) cache.Keep(read.mark(), what was read);
//
// Nothing is vouched for (marked() and NothingCommittedSinceMark() false) on a backend that gives
// no mark or while the memo that asks is off (qirra/memo.h). Costs two reads of the mark, no system
// call and no memory; used by one thread, on a connection it holds.
class QIRRA_DB_API MarkedRead {
 public:
  // `memo`: the memo that keeps what is read (qirra/memo.h), whose switch this read obeys.
  MarkedRead(Connection& connection, Memo memo);
  MarkedRead(const MarkedRead&) = delete;
  MarkedRead& operator=(const MarkedRead&) = delete;

  // A mark was taken: what is kept under mark() may be given.
  bool marked() const noexcept { return marked_; }
  const CommitMark& mark() const noexcept { return mark_; }
  // After the read: true when the database still has mark(), so what was read may be kept.
  bool NothingCommittedSinceMark() const;

 private:
  Connection& connection_;
  CommitMark mark_;
  bool marked_;
};

// `name` as a quoted SQL identifier ("a""b"), the same for every backend.
QIRRA_DB_API std::string QuoteIdentifier(std::string_view name);

// kExisting never creates a database; kCreate creates an SQLite file that is missing.
enum class OpenMode { kExisting, kCreate };

// A connection on loan from the pool of (source, login, password); returned, or dropped when
// broken, when the lease is destroyed. Move-only.
class QIRRA_DB_API Lease {
 public:
  Lease() = default;
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&& other) noexcept;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();
  explicit operator bool() const { return connection_ != nullptr; }
  Connection* get() const { return connection_.get(); }
  Connection* operator->() const { return connection_.get(); }
  void reset();

  // For a holder that keeps the lease between its callers' calls (a table handle): Park hands
  // the connection back to its pool, where any caller may take it, so that the holder pins
  // no connection of its own while idle; Resume takes one again: the same connection when
  // nobody took it meanwhile (without a look at the server: a session that the server ended
  // is made anew at its next command), else an idle one or a new one. A parked lease holds no
  // connection (false) until Resume; Resume is false when none can be had, and true at once
  // for a lease that is not parked. serial() tells the holder whether it got the same one.
  void Park();
  bool Resume();
  bool parked() const { return parked_ != 0; }

 private:
  friend class Pool;
  std::unique_ptr<Connection> connection_;
  std::shared_ptr<class Pool> pool_;
  std::uint64_t parked_ = 0;  // the serial of the connection parked, 0 when not parked
};

// A connection to `source` with `credentials`: from the pool when one is idle, else newly
// opened. An empty lease when the database cannot be opened (kExisting: an SQLite file that
// does not exist is not created). Safe to call from many threads.
QIRRA_DB_API Lease Acquire(const DataSource& source, const Credentials& credentials,
                           OpenMode mode = OpenMode::kExisting);

// Opens a connection to `source` outside the pool only to tell whether one can be had: empty
// when it opens, else why not, in the backend's words (PostgreSQL: libpq's message, e.g. the
// server cannot be reached or the password was refused). The text never holds the password.
// When it opens and `reached` is not null, `*reached` is where the session was (see Endpoint),
// left as it was for a backend without a server. For diagnostics (the CLI's doctor); the
// library never calls it.
QIRRA_DB_API std::string ConnectionProblem(const DataSource& source, const Credentials& credentials,
                                           Endpoint* reached = nullptr);

// Copies the SQLite database file at `path` into the database file `target` (an empty file,
// or a database whose content it replaces in one transaction, which connections that hold it
// open see as a commit), with SQLite's online backup: the copy holds what was committed when
// it began, while other connections go on reading and writing. Empty when done, else why not,
// in SQLite's words. For the CLI's backup and restore; the library never calls it.
QIRRA_DB_API std::string BackupSqlite(const std::string& path, const std::string& target);

// What is wrong with an SQLite database file, as far as a look at it without writing shows.
enum class SqliteFault {
  kNone,
  kFolderMissing,  // the folder that should hold the file does not exist
  kFileMissing,    // the folder exists, the file does not
  kCannotOpen,     // SQLite cannot open the file (no access, a folder, ...)
  kNotADatabase,   // the file is not an SQLite database (or its header is damaged)
  kCorrupted,      // SQLite's integrity check finds damage
  kReadOnly,       // it can be read but not written (the file, its folder or the mount)
  kBusy,           // another connection held the write lock past the busy timeout
};
struct SqliteDiagnosis {
  SqliteFault fault = SqliteFault::kNone;
  std::string reason;  // SQLite's own words (or the system's), empty for kNone
};

// Looks at the SQLite database file at `path` without creating or changing anything: opens it,
// reads its schema, with `checkPages` runs PRAGMA quick_check (which reads the whole file) and,
// with `writeProbe`, takes the write lock and makes a table in a transaction that is rolled
// back. The first fault found is given. For the CLI's doctor and init-db; the library never
// calls it.
QIRRA_DB_API SqliteDiagnosis DiagnoseSqlite(const std::string& path, bool writeProbe,
                                            bool checkPages = true);

// For a tool that reads an SQLite file without checking all of it first: from now on, notes
// each time SQLite, on any connection of the process (the library's too), finds a database
// file damaged, not a database, or unreadable (an I/O error). False when SQLite is already in
// use, so that nothing can be watched. Call it before the first connection; the library never
// calls it.
QIRRA_DB_API bool WatchSqliteFaults();
// Whether WatchSqliteFaults watches.
QIRRA_DB_API bool SqliteFaultsWatched() noexcept;
// Whether a watched fault has been met since WatchSqliteFaults.
QIRRA_DB_API bool SqliteFaultMet() noexcept;

// A table of an SQLite database file as ReadSqliteTables finds it: its columns in declared
// order (none when the file has no such table) and how many rows it holds.
struct SqliteTableContent {
  std::string name;
  std::vector<std::string> columns;
  std::int64_t rows = 0;
};

// Fills in, for each of `tables` (by name), its columns and rows in the SQLite database file
// at `path`, read in one transaction without creating or changing anything. Empty when read,
// else why not, in SQLite's words. For the CLI's restore; the library never calls it.
QIRRA_DB_API std::string ReadSqliteTables(const std::string& path,
                                          std::vector<SqliteTableContent>& tables);

// For a record of changes that triggers keep beside the data: says who this process writes
// for (a tool's user, host and command; code page 936), for every connection that it opens
// from now on. A trigger on PostgreSQL reads it as the session's setting `qirra.actor`
// (current_setting('qirra.actor', true); null in every session of another process). An SQLite
// trigger cannot read anything of its connection's, so each SQLite connection that can write
// gives it instead to every row inserted into `sqliteRecordTable` (in the database's main
// schema, when it has the table and a text column `actor`) that comes without one, through a
// temporary trigger of its own; other writers' rows keep a null actor. Call it before any
// other thread opens a connection; it cannot be undone. The library never calls it.
QIRRA_DB_API void SetActor(std::string actor, std::string sqliteRecordTable);

// PostgreSQL: the SCRAM-SHA-256 verifier of `password` for `role`, the form in which the server
// keeps it, made on the client (libpq's PQencryptPasswordConn), so that CREATE ROLE or ALTER
// ROLE ... PASSWORD sends no password in the clear and none reaches the server's logs. Empty
// when `connection` is no PostgreSQL connection or libpq cannot make it.
QIRRA_DB_API std::string PasswordVerifier(Connection& connection, const std::string& role,
                                          const std::string& password);

// Debugging: connections currently opened by all pools (idle and on loan).
QIRRA_DB_API int LiveConnectionCount();
// Debugging: the calls of every PostgreSQL connection of the process that waited for the
// server's answer (a command, a statement prepared, run or described, a connect), from the
// process's start: what a call costs in round trips is the difference across it.
QIRRA_DB_API std::uint64_t ServerRoundTrips() noexcept;
// Drops every idle connection (tests, and before a database file is replaced).
QIRRA_DB_API void DropIdleConnections();
// How often a PostgreSQL server that ran out of time is probed: until a probe finds it
// answering, every call on it gives up at once.
inline constexpr std::chrono::milliseconds kStalledServerProbeEvery{1000};
// Forgets which PostgreSQL servers ran out of time, so that the next call asks each again at
// once rather than after a probe finds it answering (tests; a host told the server is back).
QIRRA_DB_API void ForgetStalledServers();

}  // namespace qirra::db
