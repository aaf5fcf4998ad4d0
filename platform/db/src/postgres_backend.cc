// PostgreSQL behind Connection and Statement, over libpq. The only file that calls libpq,
// apart from the translation of SQLSTATE codes (postgres_status.cc) and the probe of a server
// that ran out of time (server_health.cc).
//
// - Every statement is prepared on the server once per connection, under a name of its own,
//   and kept; its `?` parameters become $1, $2, ... (numbered_parameters.cc). Parameters and
//   results travel as text, and the server converts them to and from the columns' types.
// - A statement runs at its first Step and its whole result is held by the client until the
//   next Reset, so nothing stays open on the server between calls.
// - Texts are code page 936 bytes: the session's client_encoding is GBK, and the server
//   converts between it and the database's encoding.
// - A connection that the server has closed (a restart, a shutdown, a terminated session) is
//   found broken when a command on it fails, or, between commands, when its socket has turned
//   readable and reading shows the end. The pool drops such a connection; one held on loan
//   (a table handle's, for its life) connects anew at its next command.
// - No command waits past a limit, the connect timeout (5 s unless the connection string says
//   otherwise): commands are sent without blocking and their results awaited with poll() up
//   to a deadline. A server that is stopped rather than gone (a hung machine, a suspended
//   process) keeps the TCP connection alive, so neither keepalives nor tcp_user_timeout end
//   the wait, and it cannot enforce a statement_timeout of its own. A command that runs out
//   of time leaves its outcome unknown: the session is given up (broken) and never asked
//   again; a transaction open in it counts as lost. The server is then noted as stalled
//   (server_health.h): later calls of the process give up on it at once until a probe finds
//   it answering, as after a connect that ran out of time. The server's own lock wait ends a second
//   before the limit, so that a lock held by another session is told as busy, not as a
//   stalled server.
// - Notices (CREATE ... IF NOT EXISTS skipping, say) are dropped: nothing here is logged.
// - A table's columns, once learnt, are kept for the session: KnownTableColumns gives them
//   without a round trip, so a table opened again costs nothing before its first selection.
//   TableColumns gives them again only while a commit mark vouches for them (under the change
//   signal, see change_signal.h), else asks. Both forget them when the session itself changes
//   a schema (Exec), a command fails or the session is made anew.
// - A prepared statement whose table changed the type of a column it reads is refused by the
//   server ("cached plan must not change result type", 0A000) until it is prepared again: it
//   is, at once and run again outside a transaction, at its next run inside one (the failure
//   then reads as kNoTable, a table that changed, for the caller to look again).
// - Every call that waits for the server's answer is counted (ServerRoundTrips).
// - A statement may ride along with the first statement of each call (RideAlong): both go in one
//   round trip, the rider first, as a pipeline, and the rider's row is kept for the call.
// - Behind a transaction pooler (DataSource::transactionPooler) each transaction may run in
//   another server session, so nothing is left in one: statements are sent unnamed with their
//   parameters (parsed at each run; Prepare still asks the server once whether the text can
//   run), the settings above are made with SET LOCAL at every
//   BEGIN, and a statement outside a transaction that needs a setting to hold for it (a
//   read-only source, an actor) runs in a transaction of its own. The server's idle timeout
//   is not set: the pooler's own limits end its idle sessions.
#include "postgres_backend.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "actor.h"
#include "change_signal.h"
#include "numbered_parameters.h"
#include "postgres_status.h"
#include "server_health.h"
#include "server_slots.h"
#include "socket_wait.h"
#include "statement_cache.h"

namespace qirra::db::detail {

namespace {
std::atomic<std::uint64_t> roundTrips{0};
}  // namespace

void CountRoundTrip() noexcept { roundTrips.fetch_add(1, std::memory_order_relaxed); }

namespace {

// A number for the calling thread's current call (qirra::FileWatchScope), unique in the process,
// since a connection passes between threads and each thread numbers its scopes on its own; 0
// outside every call.
std::uint64_t CallNumber() noexcept {
  static std::atomic<std::uint64_t> calls{0};
  thread_local std::uint64_t scope = 0;
  thread_local std::uint64_t number = 0;
  const std::uint64_t now = FileWatchScope::Current();
  if (now == 0) return 0;
  if (now != scope) {
    scope = now;
    number = calls.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  return number;
}

// How long connecting may take, in seconds, unless the connection string says otherwise.
constexpr char kConnectTimeoutSeconds[] = "5";
// TCP settings that bound how long a dead peer goes unnoticed (a network cut sends no
// reset): keepalive probes on an idle connection, and a limit on unacknowledged data.
constexpr char kKeepalivesIdleSeconds[] = "5";
constexpr char kKeepalivesIntervalSeconds[] = "2";
constexpr char kKeepalivesCount[] = "3";
constexpr char kTcpUserTimeoutMs[] = "10000";
// The limit on a command when the connection string sets no connect timeout of its own (or
// sets 0, which libpq reads as no limit on connecting).
constexpr int kDefaultCommandLimitSeconds = 5;
// The planner is told that a page fetched at random costs little more than one read in
// sequence: the tables read here are small and stay in the server's memory, and with the
// server's default (4) a user's few hundred groups are found by reading every group instead
// of through the index. Every statement is planned once, when first run, rather than at
// each run: the server would otherwise plan a user's groups anew at every call (its plan
// for one user costs less than a plan for any, which is worth nothing for statements that
// look up by key), and planning costs more than running them.
constexpr char kPlannerSetup[] =
    "SET random_page_cost = 1.1; SET plan_cache_mode = force_generic_plan";
// How long before the server's idle timeout a session is made anew rather than used.
constexpr std::chrono::milliseconds kIdleTimeoutMargin{1000};
// The first server version that ends idle sessions itself.
constexpr int kIdleSessionTimeoutSince = 140000;
constexpr char kReadMaxConnections[] = "SELECT pg_catalog.current_setting('max_connections')";
constexpr char kReadOnlySetup[] = "SET default_transaction_read_only = on";
// The planner's setting in a transaction behind a pooler (statements are planned at each run).
constexpr char kPlannerSetupLocal[] = "SET LOCAL random_page_cost = 1.1";
// How long a connect refused for want of a free slot waits before it asks again, at first (then
// up to four times as long, in turn, so that hosts refused together spread out).
constexpr std::chrono::milliseconds kNoSlotRetryPause{25};
// How long a look that found the session connected stands for the command that follows it.
constexpr std::chrono::milliseconds kStillConnectedFor{1};

// The columns of a table (or view) in declared order, each with whether its type is an
// integer (which a row-id column must be). The name is bound and quoted by the server, so it
// names exactly one relation, with its case kept.
#define QIRRA_INTEGER_TYPES                                                         \
  "('pg_catalog.int8'::pg_catalog.regtype, 'pg_catalog.int4'::pg_catalog.regtype, " \
  "'pg_catalog.int2'::pg_catalog.regtype)"
constexpr std::string_view kTableColumns =
    "SELECT a.attname, a.atttypid IN " QIRRA_INTEGER_TYPES
    " FROM pg_catalog.pg_attribute a "
    "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
    "WHERE c.oid = pg_catalog.to_regclass(pg_catalog.quote_ident(?)) "
    "AND c.relkind IN ('r', 'p', 'v', 'm', 'f') "
    "AND a.attnum > 0 AND NOT a.attisdropped "
    "ORDER BY a.attnum";
// Whether a table has the row-id column, of an integer type.
constexpr std::string_view kHasRowId =
    "SELECT 1 FROM pg_catalog.pg_attribute a "
    "WHERE a.attrelid = pg_catalog.to_regclass(pg_catalog.quote_ident(?)) "
    "AND a.attname = ? AND a.attnum > 0 AND NOT a.attisdropped "
    "AND a.atttypid IN " QIRRA_INTEGER_TYPES;
#undef QIRRA_INTEGER_TYPES

void IgnoreNotice(void* /*context*/, const char* /*message*/) {}

struct ResultDeleter {
  void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string WithoutTrailingSpace(const char* text) {
  std::string_view view = text != nullptr ? text : "";
  while (!view.empty() && (view.back() == '\n' || view.back() == ' ' || view.back() == '\t'))
    view.remove_suffix(1);
  return std::string(view);
}

// The connect timeout that libpq was given, in seconds, as the limit on every command.
int CommandLimitSeconds(PGconn* connection) {
  int seconds = 0;
  PQconninfoOption* options = PQconninfo(connection);
  for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
       ++option) {
    if (std::string_view(option->keyword) == "connect_timeout" && option->val != nullptr)
      seconds = std::atoi(option->val);
  }
  PQconninfoFree(options);
  // libpq waits at least 2 s to connect, whatever is asked.
  if (seconds <= 0) return kDefaultCommandLimitSeconds;
  return seconds < 2 ? 2 : seconds;
}

// Drives a connect that PQconnectStartParams began (or, with `reset`, begins a new session of
// `raw` with its parameters, as PQreset does) to its end without blocking, waiting for the
// socket up to the connect timeout, with libpq's verbose errors so that a refusal carries its
// SQLSTATE. A server that refuses for want of a free slot (53300) is asked again, 25 to 100 ms
// apart, until the timeout has passed: a slot comes free whenever one of its sessions ends.
// Gives the refusal's SQLSTATE (empty when connected or when no server refused);
// `*timedOut` is set when the timeout passed first.
std::string_view FinishConnect(PGconn* raw, bool reset, bool* timedOut) {
  *timedOut = false;
  PQsetErrorVerbosity(raw, PQERRORS_VERBOSE);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(CommandLimitSeconds(raw));
  for (int attempt = 0;; ++attempt) {
    CountRoundTrip();
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    if (reset && PQresetStart(raw) == 0) polling = PGRES_POLLING_FAILED;
    if (PQstatus(raw) == CONNECTION_BAD) polling = PGRES_POLLING_FAILED;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      int fd = PQsocket(raw);
      if (left.count() <= 0 || fd < 0) {
        *timedOut = left.count() <= 0;
        break;
      }
      SocketState state =
          WaitSocket(fd, polling == PGRES_POLLING_WRITING, static_cast<int>(left.count()));
      if (state == SocketState::kFailed) break;
      if (state == SocketState::kIdle) continue;  // the deadline is looked at above
      polling = reset ? PQresetPoll(raw) : PQconnectPoll(raw);
    }
    if (polling == PGRES_POLLING_OK) {
      PQsetErrorVerbosity(raw, PQERRORS_DEFAULT);
      return {};
    }
    // The timeout passing during a later attempt ends a wait for a slot, not a stalled server.
    if (*timedOut && attempt > 0) {
      *timedOut = false;
      return kNoFreeSlotsSqlstate;
    }
    std::string_view sqlstate =
        *timedOut ? std::string_view() : ConnectSqlstate(PQerrorMessage(raw));
    auto pause = kNoSlotRetryPause * (1 + attempt % 4);
    if (!NoFreeSlots(sqlstate) || std::chrono::steady_clock::now() + pause >= deadline)
      return sqlstate;
    std::this_thread::sleep_for(pause);
    reset = true;  // the same parameters, once more
  }
}

class PostgresConnection;

class PostgresStatement final : public Statement {
 public:
  PostgresStatement(PostgresConnection& owner, std::string name, std::string numberedSql,
                    int parameterCount, int generation)
      : owner_(owner),
        name_(std::move(name)),
        numberedSql_(std::move(numberedSql)),
        generation_(generation),
        values_(static_cast<std::size_t>(parameterCount)),
        bound_(static_cast<std::size_t>(parameterCount), 0),
        pointers_(static_cast<std::size_t>(parameterCount), nullptr) {}
  PostgresStatement(const PostgresStatement&) = delete;
  PostgresStatement& operator=(const PostgresStatement&) = delete;

  void Reset() override {
    result_.reset();
    executed_ = false;
    row_ = -1;
    bindFailed_ = false;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      values_[i].clear();
      bound_[i] = 0;
    }
  }
  void BindText(int index, std::string_view value) override {
    // A text parameter ends at its first NUL, and the server stores none: refused, not cut.
    if (value.find('\0') != std::string_view::npos) {
      bindFailed_ = true;
      return;
    }
    Bind(index, value);
  }
  void BindInt(int index, std::int64_t value) override {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value);
    Bind(index, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  Status Step() override;
  bool ColumnIsNull(int column) override {
    return !OnRow(column) || PQgetisnull(result_.get(), row_, column) != 0;
  }
  std::string_view ColumnText(int column) override {
    if (!OnRow(column)) return {};
    return {PQgetvalue(result_.get(), row_, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row_, column))};
  }
  // The leading decimal integer of the value's text, as SQLite reads a text as a number.
  std::int64_t ColumnInt(int column) override {
    std::string_view text = ColumnText(column);
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  }

  const std::string& name() const { return name_; }
  const std::string& numberedSql() const { return numberedSql_; }
  // The session the statement was prepared in; a new session must prepare it again.
  int generation() const { return generation_; }
  void PreparedIn(int generation) {
    generation_ = generation;
    outdated_ = false;
  }
  // The server refuses the statement as prepared: it must be dropped and prepared again.
  bool outdated() const { return outdated_; }
  void Outdate() { outdated_ = true; }

 private:
  bool InRange(int index) const {
    return index >= 1 && static_cast<std::size_t>(index) <= values_.size();
  }
  void Bind(int index, std::string_view value) {
    if (!InRange(index)) {
      bindFailed_ = true;
      return;
    }
    values_[static_cast<std::size_t>(index - 1)].assign(value.data(), value.size());
    bound_[static_cast<std::size_t>(index - 1)] = 1;
  }
  bool OnRow(int column) const {
    return result_ != nullptr && row_ >= 0 && row_ < PQntuples(result_.get()) && column >= 0 &&
           column < PQnfields(result_.get());
  }

  PostgresConnection& owner_;
  std::string name_;         // the server-side name of the prepared statement
  std::string numberedSql_;  // the text as the server is given it
  int generation_;
  bool outdated_ = false;
  std::vector<std::string> values_;    // one per parameter, as text
  std::vector<char> bound_;            // one per parameter: bound (else NULL)
  std::vector<const char*> pointers_;  // scratch for libpq's parameter array
  Result result_;
  bool executed_ = false;
  int row_ = -1;
  bool bindFailed_ = false;
};

// A session that broke is made again at its next use, unless it broke inside a transaction:
// that transaction is lost, and until the caller ends it (Commit or Rollback, which then
// fail) every command fails, so that nothing meant for the transaction runs outside it. A
// command whose outcome is unknown (the session broke while it ran) is never sent again.
class PostgresConnection final : public Connection {
 public:
  PostgresConnection(PGconn* connection, std::string server, bool readOnly, int idleTimeoutSeconds,
                     bool pooled, std::shared_ptr<ChangeListener> listener)
      : connection_(connection),
        server_(std::move(server)),
        login_(PQuser(connection) != nullptr ? PQuser(connection) : ""),
        readOnly_(readOnly),
        pooled_(pooled),
        idleTimeoutSeconds_(pooled ? 0 : idleTimeoutSeconds),
        limitSeconds_(CommandLimitSeconds(connection)),
        listener_(std::move(listener)) {}
  ~PostgresConnection() override {
    statements_.clear();
    PQfinish(connection_);
  }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  Driver driver() const override { return Driver::kPostgresql; }
  std::optional<Endpoint> ServerEndpoint() const override {
    auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    Endpoint endpoint;
    endpoint.host = text(PQhost(connection_));
    endpoint.port = text(PQport(connection_));
    endpoint.database = text(PQdb(connection_));
    endpoint.address = text(PQhostaddr(connection_));
    endpoint.encrypted = PQsslInUse(connection_) == 1;
    if (endpoint.encrypted) {
      endpoint.protocol = text(PQsslAttribute(connection_, "protocol"));
      endpoint.cipher = text(PQsslAttribute(connection_, "cipher"));
    }
    return endpoint;
  }

  Statement* Prepare(std::string_view sql) override {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second.get();
    if (IsBlankSql(sql)) return Fail(), nullptr;
    if (!Usable()) return nullptr;
    int parameters = 0;
    std::string numbered = NumberParameters(sql, &parameters);
    // Behind a pooler the statement is prepared unnamed, which the server forgets at the next
    // one: that only tells that it can run (its tables are there), as a named one does, and it
    // is sent whole at each run.
    std::string name = pooled_ ? std::string() : "qirra_" + std::to_string(++preparedCount_);
    // The server refuses a text of more than one statement.
    Result result = Await(PQsendPrepare(connection_, name.c_str(), numbered.c_str(), 0, nullptr));
    if (!Record(result.get())) return nullptr;
    auto statement = std::make_unique<PostgresStatement>(
        *this, std::move(name), std::move(numbered), parameters, generation_);
    Statement* prepared = statement.get();
    statements_.emplace(std::string(sql), std::move(statement));
    return prepared;
  }

  Status Exec(std::string_view sql) override {
    known_.clear();  // the text may change a table
    if (!Usable()) return last_;
    std::string text(sql);
    if (!pooled_ || inTransaction_) return Run(text.c_str());
    // In a transaction of its own, for the settings: one round trip, and a rollback of what
    // ran when a part of it failed.
    std::string setup;
    if (!LocalSettings(&setup)) return Fail();
    Status status = Run((setup + "; " + text + "; COMMIT").c_str());
    if (status != Status::kOk && inTransaction_ && !broken_) {
      Run("ROLLBACK");
      last_ = status;
    }
    return status;
  }

  // READ COMMITTED: writers that must not interleave (the directory's code counter) take row
  // locks, so nothing is gained by a database-wide lock as SQLite's BEGIN IMMEDIATE takes.
  Status Begin(bool /*write*/) override {
    if (!Usable()) return last_;
    if (inTransaction_) return Fail();
    if (!pooled_) return Run("BEGIN");
    std::string setup;
    if (!LocalSettings(&setup)) return Fail();
    return Run(setup.c_str());
  }

  Status Commit() override {
    if (!inTransaction_) return Fail();  // nothing to commit
    if (broken_) return EndLostTransaction();
    if (PQtransactionStatus(connection_) == PQTRANS_INERROR) {
      // COMMIT would only roll back, and answer as if it had committed.
      Run("ROLLBACK");
      return Fail();
    }
    return Run("COMMIT");
  }

  Status Rollback() override {
    if (!inTransaction_) return last_ = Status::kOk;
    if (broken_) return EndLostTransaction();
    return Run("ROLLBACK");
  }

  std::vector<std::string> TableColumns(std::string_view table) override {
    MarkedRead read(*this, Memo::kColumns);
    if (const KnownTable* known = Known(table);
        known != nullptr && read.marked() && known->marked && known->mark == read.mark())
      return known->columns;
    std::vector<std::string> columns;
    Statement* query = Prepare(kTableColumns);
    if (query == nullptr) return columns;
    query->Reset();
    query->BindText(1, table);
    bool hasRowId = false;
    Status status;
    while ((status = query->Step()) == Status::kRow) {
      if (query->ColumnText(0) == kPostgresRowIdColumn)
        hasRowId = query->ColumnText(1) == "t";
      else
        columns.emplace_back(query->ColumnText(0));
    }
    query->Reset();
    if (status != Status::kDone) {
      columns.clear();
      return columns;
    }
    // A missing table is not remembered: it may be made any time.
    if (!columns.empty()) {
      Forget(table);
      known_.push_back(
          {std::string(table), columns, hasRowId, read.NothingCommittedSinceMark(), read.mark()});
    }
    return columns;
  }

  std::vector<std::string> KnownTableColumns(std::string_view table) override {
    if (const KnownTable* known = Known(table); known != nullptr) return known->columns;
    return TableColumns(table);
  }

  std::string RowIdColumn(std::string_view table,
                          const std::vector<std::string>& /*tableColumns*/) override {
    if (const KnownTable* known = Known(table); known != nullptr)
      return known->hasRowId ? QuoteIdentifier(kPostgresRowIdColumn) : std::string();
    Statement* query = Prepare(kHasRowId);
    if (query == nullptr) return {};
    query->Reset();
    query->BindText(1, table);
    query->BindText(2, kPostgresRowIdColumn);
    bool found = query->Step() == Status::kRow;
    query->Reset();
    return found ? QuoteIdentifier(kPostgresRowIdColumn) : std::string();
  }

  bool ReadCommitMark(CommitMark* mark) override {
    std::uint64_t now = 0;
    if (listener_ == nullptr || !listener_->Mark(&now)) return false;
    WriteMark(mark, &now, sizeof now);
    return true;
  }

  Status WatchChanges(std::string_view table) override {
    if (listener_ == nullptr) return last_ = Status::kOk;
    return Exec(WatchChangesSql(QuoteIdentifier(table)));
  }

  std::string RowIdColumnDefinition() const override {
    return QuoteIdentifier(kPostgresRowIdColumn) +
           " BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
  }

  void RideAlong(Statement* rider, const Statement* besides) override {
    if (pooled_ || rider == nullptr) return;
    if (rider != rider_) {
      // Only a statement of this connection's own.
      auto mine = std::find_if(statements_.begin(), statements_.end(),
                               [&](const auto& entry) { return entry.second.get() == rider; });
      if (mine == statements_.end()) return;
      rider_ = mine->second.get();
      riderHeld_ = false;
    }
    riderBesides_ = besides;
    // It rides from the next call on: the statements left in this one want nothing of it.
    riderCall_ = CallNumber();
    riderAsked_ = true;
  }

  bool RiderRow(std::vector<std::optional<std::string>>* row) override {
    if (rider_ == nullptr || !riderHeld_ || riderCall_ == 0 || riderCall_ != CallNumber())
      return false;
    riderAsked_ = true;
    *row = riderRow_;
    return true;
  }

  bool Broken() const override {
    if (!broken_ && !inTransaction_) {
      if (StillConnected())
        idleCheckedAt_ = std::chrono::steady_clock::now();
      else
        broken_ = true;
    }
    return broken_;
  }
  Status LastStatus() const override { return last_; }

  // Costs no system call: a session that the server closes while it is idle is found when it
  // is next taken from the pool (Broken) or at its next command.
  bool Recycle() override {
    for (auto& entry : statements_) entry.second->Reset();
    if (inTransaction_) Rollback();
    return !broken_ && !Lost() && PQtransactionStatus(connection_) == PQTRANS_IDLE;
  }

  // Runs a prepared statement with `values` (null: SQL NULL); the result, or null when the
  // command failed (LastStatus() then tells why).
  Result RunPrepared(PostgresStatement& statement, const std::vector<const char*>& values) {
    if (!Usable() || !PreparedNow(statement)) return nullptr;
    if (pooled_ && !inTransaction_ && (readOnly_ || Actor() != nullptr))
      return RunInOwnTransaction(statement, values);
    Result result =
        RiderDue(statement) ? SendWithRider(statement, values) : SendPrepared(statement, values);
    if (!pooled_ && ShapeChanged(result.get())) {
      statement.Outdate();
      if (PQtransactionStatus(connection_) == PQTRANS_INERROR) {
        // The transaction is lost with the refusal; the caller learns that the table changed.
        Record(result.get());
        last_ = Status::kNoTable;
        return nullptr;
      }
      // Nothing ran: the statement is prepared again, and run once more.
      if (!PreparedNow(statement)) return nullptr;
      result = SendPrepared(statement, values);
    }
    if (!Record(result.get())) return nullptr;
    return result;
  }

  Status Fail() { return last_ = Status::kError; }

  // For the change signal's listening session (change_signal.h): reads what the server sent
  // between commands and adds its notices to `*notices`; false when the session is lost.
  bool TakeNotices(std::uint64_t* notices) {
    if (broken_ || Lost()) return false;
    // A session that the server ended reads as its farewell first and then as the end.
    for (int attempt = 0; attempt < 4; ++attempt) {
      SocketState state = PollReadable(PQsocket(connection_));
      if (state == SocketState::kFailed) return false;
      if (state == SocketState::kIdle) break;
      if (state == SocketState::kReady && PQconsumeInput(connection_) == 0) return false;
      CountNotices(notices);
      if (Lost()) return false;
    }
    CountNotices(notices);  // also those that came with a command's answer
    return !Lost();
  }
  int generation() const { return generation_; }
  int socket() const { return PQsocket(connection_); }

  std::string Verifier(const std::string& role, const std::string& password) {
    char* made =
        PQencryptPasswordConn(connection_, password.c_str(), role.c_str(), "scram-sha-256");
    if (made == nullptr) return {};
    std::string verifier(made);
    PQfreemem(made);
    return verifier;
  }

  // The session settings every connection starts with, again after it connects anew. Commands
  // are sent without blocking, so that a full socket buffer cannot stall a send either.
  bool SetUp() {
    if (PQsetnonblocking(connection_, 1) != 0) return false;
    std::string lockTimeout =
        "SET lock_timeout = '" + std::to_string(limitSeconds_ > 1 ? limitSeconds_ - 1 : 1) + "s'";
    // One round trip, which also learns the server's limit on connections (server_slots.h).
    // Behind a pooler a session's settings would stay with the server session for whoever
    // the pooler gives it to next: they are made in each transaction instead (Begin).
    std::string setup = pooled_ ? std::string() : lockTimeout + "; " + kPlannerSetup + "; ";
    // The server ends the session once it has been idle that long (PostgreSQL 14 and later),
    // which gives its slot back while the process does nothing; the next command connects anew.
    if (idleTimeoutSeconds_ > 0 && PQserverVersion(connection_) >= kIdleSessionTimeoutSince)
      setup += "SET idle_session_timeout = '" + std::to_string(idleTimeoutSeconds_) + "s'; ";
    setup += kReadMaxConnections;
    Result result = Await(PQsendQuery(connection_, setup.c_str()));
    if (!Record(result.get()) || PQntuples(result.get()) != 1) return false;
    NoteMaxConnections(server_, std::atoi(PQgetvalue(result.get(), 0, 0)));
    if (pooled_) return true;
    if (readOnly_ && Run(kReadOnlySetup) != Status::kOk) return false;
    return GiveActor();
  }

 private:
  bool Lost() const { return PQstatus(connection_) != CONNECTION_OK; }

  void CountNotices(std::uint64_t* notices) {
    while (PGnotify* notice = PQnotifies(connection_)) {
      ++*notices;
      PQfreemem(notice);
    }
  }

  // Readies the session for a new command: a session found closed, or broken by an earlier
  // failure, is connected anew (FinishConnect: the same parameters and timeout)
  // unless a transaction was open in it. False, with LastStatus() kBroken, when that cannot
  // be done.
  bool Usable() {
    if (!MayAsk(server_, login_)) {
      GivenUp();
      return false;
    }
    // A session near the server's idle timeout (or past it) is made anew before the command,
    // rather than risk one whose outcome is unknown: no failure.
    const bool expiring = !broken_ && !inTransaction_ && NearIdleTimeout();
    if (!broken_ && !inTransaction_ && !expiring && !JustFoundConnected() && !StillConnected())
      broken_ = true;
    if (!broken_ && !expiring) return true;
    if (broken_) {
      last_ = Status::kBroken;
      AfxNoteDataFailure(AfxDataFailure::kServerGone);
      if (inTransaction_) return false;
    }
    known_.clear();
    bool timedOut = false;
    FinishConnect(connection_, true, &timedOut);
    if (Lost()) {
      if (timedOut) NoteStalled(server_);
      broken_ = true;
      last_ = Status::kBroken;
      return false;
    }
    broken_ = false;
    ++generation_;  // every statement is prepared again before its next run
    if (!SetUp()) {
      broken_ = true;
      last_ = Status::kBroken;
      return false;
    }
    return true;
  }

  Result SendPrepared(PostgresStatement& statement, const std::vector<const char*>& values) {
    if (pooled_)
      return Await(PQsendQueryParams(connection_, statement.numberedSql().c_str(),
                                     static_cast<int>(values.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0));
    return Await(PQsendQueryPrepared(connection_, statement.name().c_str(),
                                     static_cast<int>(values.size()), values.data(), nullptr,
                                     nullptr, 0));
  }

  // Whether the rider (RideAlong) goes with `statement`: the first statement of a call, outside a
  // transaction. A rider that the last call it rode in did not ask for ends here.
  bool RiderDue(const PostgresStatement& statement) {
    if (rider_ == nullptr || &statement == rider_ || &statement == riderBesides_ ||
        inTransaction_ || pooled_)
      return false;
    const std::uint64_t call = CallNumber();
    if (call == 0 || call == riderCall_) return false;
    if (!riderAsked_) {
      rider_ = nullptr;
      riderHeld_ = false;
      return false;
    }
    return true;
  }

  // The rider and then `statement` in one round trip (libpq's pipeline mode), in one implicit
  // transaction, so that the server answers both at once; the statement's result as
  // SendPrepared gives it. A rider that fails makes the server skip the statement, which is
  // then sent alone. The rider's first row is kept for RiderRow.
  Result SendWithRider(PostgresStatement& statement, const std::vector<const char*>& values) {
    riderCall_ = CallNumber();
    riderAsked_ = false;
    riderHeld_ = false;
    riderRow_.clear();
    if (!PreparedNow(*rider_)) {
      rider_ = nullptr;
      if (broken_) return nullptr;
      return SendPrepared(statement, values);
    }
    if (PQenterPipelineMode(connection_) != 1) return SendPrepared(statement, values);
    const int sent =
        PQsendQueryPrepared(connection_, rider_->name().c_str(), 0, nullptr, nullptr, nullptr, 0) !=
            0 &&
        PQsendQueryPrepared(connection_, statement.name().c_str(), static_cast<int>(values.size()),
                            values.data(), nullptr, nullptr, 0) != 0 &&
        PQpipelineSync(connection_) != 0;
    Result rider;
    Result result = Await(sent, &rider);
    // Results left unread (the wait ran out, or sending failed half way): the session is given up.
    if (PQexitPipelineMode(connection_) != 1) {
      broken_ = true;
      if (!timedOut_) last_ = Status::kBroken;
      return nullptr;
    }
    if (result != nullptr && PQresultStatus(result.get()) == PGRES_PIPELINE_ABORTED)
      return SendPrepared(statement, values);
    if (rider != nullptr && PQresultStatus(rider.get()) == PGRES_TUPLES_OK &&
        PQntuples(rider.get()) > 0) {
      for (int column = 0; column < PQnfields(rider.get()); ++column) {
        if (PQgetisnull(rider.get(), 0, column) != 0)
          riderRow_.emplace_back();
        else
          riderRow_.emplace_back(
              std::string(PQgetvalue(rider.get(), 0, column),
                          static_cast<std::size_t>(PQgetlength(rider.get(), 0, column))));
      }
      riderHeld_ = true;
    }
    return result;
  }

  // The server's refusal of a prepared statement whose result would now have other columns or
  // types than when it was prepared.
  static bool ShapeChanged(const PGresult* result) {
    if (result == nullptr || PQresultStatus(result) != PGRES_FATAL_ERROR) return false;
    const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return code != nullptr && std::string_view(code) == "0A000";
  }

  // Prepares `statement` in this session if it was prepared in an earlier one, or again when
  // the server refused it as prepared.
  bool PreparedNow(PostgresStatement& statement) {
    if (pooled_) return true;  // unnamed: parsed at each run
    if (statement.generation() == generation_ && !statement.outdated()) return true;
    if (statement.generation() == generation_) {
      known_.clear();  // its table changed
      std::string drop = "DEALLOCATE " + statement.name();
      if (Run(drop.c_str()) != Status::kOk) return false;
    }
    Result result = Await(PQsendPrepare(connection_, statement.name().c_str(),
                                        statement.numberedSql().c_str(), 0, nullptr));
    if (!Record(result.get())) return false;
    statement.PreparedIn(generation_);
    return true;
  }

  // Commit or Rollback of a transaction that was lost with its session: it is over, and it
  // did not commit.
  Status EndLostTransaction() {
    inTransaction_ = false;
    return last_ = Status::kBroken;
  }

  // SetActor's setting, as the session's qirra.actor (a parameter, never part of the SQL).
  bool GiveActor() {
    const ActorSetting* setting = Actor();
    if (setting == nullptr) return true;
    const char* values[] = {setting->actor.c_str()};
    Result result = Await(
        PQsendQueryParams(connection_, "SELECT pg_catalog.set_config('qirra.actor', $1, false)", 1,
                          nullptr, values, nullptr, nullptr, 0));
    return Record(result.get());
  }

  // Behind a pooler: BEGIN and the session's settings for that transaction only, as one text
  // (the actor as a literal that libpq quotes for the session's encoding). False when the
  // actor cannot be quoted.
  bool LocalSettings(std::string* sql) {
    *sql = readOnly_ ? "BEGIN READ ONLY; " : "BEGIN; ";
    *sql += "SET LOCAL lock_timeout = '" +
            std::to_string(limitSeconds_ > 1 ? limitSeconds_ - 1 : 1) + "s'; ";
    *sql += kPlannerSetupLocal;
    const ActorSetting* setting = Actor();
    if (setting == nullptr) return true;
    char* quoted = PQescapeLiteral(connection_, setting->actor.c_str(), setting->actor.size());
    if (quoted == nullptr) return false;
    *sql += "; SELECT pg_catalog.set_config('qirra.actor', ";
    *sql += quoted;
    *sql += ", true)";
    PQfreemem(quoted);
    return true;
  }

  // A statement outside a transaction, behind a pooler, in a transaction of its own that
  // carries the settings; committed when it succeeded, else rolled back.
  Result RunInOwnTransaction(PostgresStatement& statement, const std::vector<const char*>& values) {
    if (Begin(true) != Status::kOk) return nullptr;
    Result result = SendPrepared(statement, values);
    if (!Record(result.get())) {
      Status failed = last_;
      if (!broken_) Rollback();
      last_ = failed;
      return nullptr;
    }
    if (Commit() != Status::kOk) return nullptr;
    return result;
  }

  Status Run(const char* sql) {
    if (!MayAsk(server_, login_)) {
      GivenUp();
      return last_;
    }
    Result result = Await(PQsendQuery(connection_, sql));
    Record(result.get());
    return last_;
  }

  // The result of the command just sent (`sent`: what libpq's PQsend... answered), waited for
  // up to the limit; the first failed result when there were several, else the last. Null
  // when it could not be sent, or when the limit passed: then timedOut_ is set and the
  // session is given up, LastStatus() kBroken, since the command's outcome is unknown.
  //
  // With `rider` the command is a pipeline of two statements and a synchronization point: the
  // first one's result goes to `*rider`, the second's is given.
  Result Await(int sent, Result* rider = nullptr) {
    timedOut_ = false;
    if (sent == 0) return nullptr;
    CountRoundTrip();
    lastCommandAt_ = std::chrono::steady_clock::now();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds_);
    for (;;) {
      int flushed = PQflush(connection_);
      if (flushed < 0) return nullptr;
      if (flushed == 0) break;
      if (!WaitForSocket(true, deadline)) return GiveUp();
      if (PQconsumeInput(connection_) == 0) return nullptr;
    }
    Result kept;
    Result* into = rider != nullptr ? rider : &kept;
    for (;;) {
      // PQgetResult would block while a result is still arriving.
      while (PQisBusy(connection_) != 0) {
        if (!WaitForSocket(false, deadline)) return GiveUp();
        if (PQconsumeInput(connection_) == 0) return nullptr;
      }
      Result next(PQgetResult(connection_));
      if (next == nullptr) {
        if (rider == nullptr) return kept;
        // In a pipeline a null ends each statement's results; the synchronization point ends
        // them all.
        into = &kept;
        continue;
      }
      if (rider != nullptr && PQresultStatus(next.get()) == PGRES_PIPELINE_SYNC) return kept;
      if (*into == nullptr || PQresultStatus(into->get()) != PGRES_FATAL_ERROR)
        *into = std::move(next);
    }
  }

  // Waits until the socket can be read (or, with `writing`, also written) or the deadline has
  // passed; false when it passed or the socket failed.
  bool WaitForSocket(bool writing, std::chrono::steady_clock::time_point deadline) {
    int fd = PQsocket(connection_);
    if (fd < 0) return false;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      SocketState state = WaitSocket(fd, writing, static_cast<int>(left.count()));
      if (state == SocketState::kReady) return true;
      if (state == SocketState::kFailed) return false;
    }
  }

  Result GiveUp() {
    NoteStalled(server_);
    return GivenUp();
  }

  // The session is given up without asking the server, which ran out of time before.
  Result GivenUp() {
    timedOut_ = true;
    broken_ = true;
    last_ = Status::kBroken;
    AfxNoteDataFailure(AfxDataFailure::kServerGone);
    return nullptr;
  }

  // Remembers how a command ended as LastStatus(), marking the connection broken where the
  // failure calls for it, and whether a transaction is open now; true when it succeeded.
  bool Record(const PGresult* result) {
    // Given up: what is known stays, a transaction open in the session included.
    if (timedOut_) return false;
    ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    bool succeeded = false;
    switch (status) {
      case PGRES_COMMAND_OK:
      case PGRES_TUPLES_OK:
      case PGRES_EMPTY_QUERY:
        last_ = Status::kOk;
        succeeded = true;
        break;
      case PGRES_FATAL_ERROR:
        known_.clear();  // a table that a statement used may have changed
        last_ = StatusFromSqlstate(
            result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr, Lost());
        AfxNoteDataFailure(CauseFromSqlstate(
            result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr, Lost()));
        if (last_ == Status::kBroken) broken_ = true;
        break;
      default:
        // Nothing the library runs answers otherwise (COPY, say); whatever it was is over.
        last_ = Status::kError;
        break;
    }
    // A lost session keeps what was known: a transaction open in it stays open for the
    // caller to end.
    if (!Lost()) {
      PGTransactionStatusType transaction = PQtransactionStatus(connection_);
      inTransaction_ = transaction == PQTRANS_INTRANS || transaction == PQTRANS_INERROR;
    }
    return succeeded;
  }

  // True when the session has been idle so long that the server's idle timeout may end it
  // before a command sent now arrives (a second's margin).
  bool NearIdleTimeout() const {
    return idleTimeoutSeconds_ > 0 &&
           std::chrono::steady_clock::now() - lastCommandAt_ >=
               std::chrono::seconds(idleTimeoutSeconds_) - kIdleTimeoutMargin;
  }

  // True once after Broken() found the session connected moments ago (the pool's look as it
  // lent the connection), so that the command that follows at once does not poll the socket a
  // second time; a command after that, or later, looks again.
  bool JustFoundConnected() {
    auto checkedAt = idleCheckedAt_;
    idleCheckedAt_ = {};
    return std::chrono::steady_clock::now() - checkedAt < kStillConnectedFor;
  }

  // False when libpq reports the connection bad, or when its socket has turned readable and
  // reading from it shows the server has closed it. Used between commands only: a session
  // that listens for nothing gets no input of its own accord then, except a setting's report
  // or the server's farewell before it closes, so a few reads tell the one from the other.
  // Costs a poll of the socket.
  bool StillConnected() const {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (Lost()) return false;
      int fd = PQsocket(connection_);
      if (fd < 0) return false;
      SocketState state = PollReadable(fd);
      if (state == SocketState::kIdle) return true;
      if (state == SocketState::kFailed) return false;
      if (state == SocketState::kReady && PQconsumeInput(connection_) == 0) return false;
    }
    return !Lost();
  }

  PGconn* connection_;
  std::string server_;  // the data source's conninfo, as the server is known by
  std::string login_;   // the user the session logs in as, for the probe of a stalled server
  bool readOnly_;
  bool pooled_;             // behind a transaction pooler: nothing kept in the server session
  int idleTimeoutSeconds_;  // 0: the session stays while idle
  // When the last command was sent: the server's idle timeout counts from its answer.
  std::chrono::steady_clock::time_point lastCommandAt_ = std::chrono::steady_clock::now();
  int limitSeconds_;                          // how long a command may take
  bool timedOut_ = false;                     // the last command ran out of time
  std::shared_ptr<ChangeListener> listener_;  // null without the change signal
  StatementCache<PostgresStatement> statements_;
  int preparedCount_ = 0;
  int generation_ = 0;  // counts the sessions: 0 for the first, one more at each new one
  Status last_ = Status::kOk;
  mutable bool broken_ = false;
  // When Broken() last found the session connected (steady_clock's epoch: not since the last
  // command).
  mutable std::chrono::steady_clock::time_point idleCheckedAt_{};
  bool inTransaction_ = false;
  // The tables whose columns this session learnt, and whether each has the row-id column: kept
  // while the session lives, and given by TableColumns only while `marked` holds.
  struct KnownTable {
    std::string name;
    std::vector<std::string> columns;
    bool hasRowId;
    bool marked;  // learnt under `mark`, found again after the reading
    CommitMark mark;
  };
  void Forget(std::string_view table) {
    std::erase_if(known_, [&](const KnownTable& known) { return known.name == table; });
  }
  const KnownTable* Known(std::string_view table) const {
    for (const KnownTable& known : known_)
      if (known.name == table) return &known;
    return nullptr;
  }
  std::vector<KnownTable> known_;
  // What rides with the first statement of a call (RideAlong): null when nothing does.
  PostgresStatement* rider_ = nullptr;
  const Statement* riderBesides_ = nullptr;  // rides with none: it reads what the rider reads
  std::uint64_t riderCall_ = 0;  // the call it rode in last (CallNumber), or was asked in
  bool riderAsked_ = false;      // RiderRow was asked since it rode
  bool riderHeld_ = false;       // riderRow_ holds its row of riderCall_
  std::vector<std::optional<std::string>> riderRow_;
};

Status PostgresStatement::Step() {
  if (executed_) {
    if (result_ != nullptr && row_ + 1 < PQntuples(result_.get())) {
      ++row_;
      return Status::kRow;
    }
    row_ = result_ != nullptr ? PQntuples(result_.get()) : -1;
    return Status::kDone;
  }
  executed_ = true;
  // A failed bind is reported here, and the statement does not run.
  if (bindFailed_) return owner_.Fail();
  for (std::size_t i = 0; i < values_.size(); ++i)
    pointers_[i] = bound_[i] ? values_[i].c_str() : nullptr;
  result_ = owner_.RunPrepared(*this, pointers_);
  if (result_ == nullptr) return owner_.LastStatus();
  if (PQntuples(result_.get()) == 0) return Status::kDone;
  row_ = 0;
  return Status::kRow;
}

// libpq's words when TLS was set up but the server's certificate did not pass the check
// against the authorities that sslrootcert names.
bool CertificateRefused(std::string_view server) {
  return server.find("certificate verify failed") != std::string_view::npos;
}

// Why a connection failed (`server`: libpq's message as people read it, `sqlstate`: the
// server's refusal, if any), pointing at the password file only where the password is the
// cause: the server asked for a password that was not given, or refused the one given.
std::string ConnectFailure(PGconn* raw, std::string_view sqlstate, const std::string& server,
                           const DataSource& source, const Credentials& credentials) {
  if (NoFreeSlots(sqlstate)) return NoFreeSlotsProblem(source.conninfo) + " (" + server + ")";
  if (CertificateRefused(server)) {
    return "the server's certificate could not be verified (certificate verification failed): "
           "sslrootcert must name the certificate of the authority that signed it (" +
           server + ")";
  }
  const std::string login = credentials.login().empty() ? "(none)" : credentials.login();
  if (PQconnectionNeedsPassword(raw)) {
    return "the password is missing: the server asks login " + login +
           " for one; name an owner-only file that holds it with password_file (" + server + ")";
  }
  // Refusals after the login (no free slot, no such database) used the password too.
  if (LoginRefused(sqlstate) && PQconnectionUsedPassword(raw) && !source.passwordFile.empty()) {
    return "the password in " + source.passwordFile + " is refused for login " + login +
           ": correct the file's first line, or the login (" + server + ")";
  }
  return server;
}

}  // namespace

namespace {

// libpq's connection with the backend's parameters, notices dropped, made by FinishConnect
// (which sets `*sqlstate` and `*timedOut`); null only when memory ran out. The caller tells
// by PQstatus whether it connected.
PGconn* ConnectPostgres(const DataSource& source, const Credentials& credentials,
                        std::string_view* sqlstate, bool* timedOut) {
  // Keywords before "dbname" are defaults that the registry's connection string may
  // override; those after it win over the connection string.
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  auto add = [&](const char* keyword, const char* value) {
    keywords.push_back(keyword);
    values.push_back(value);
  };
  add("connect_timeout", kConnectTimeoutSeconds);
  add("keepalives", "1");
  add("keepalives_idle", kKeepalivesIdleSeconds);
  add("keepalives_interval", kKeepalivesIntervalSeconds);
  add("keepalives_count", kKeepalivesCount);
  add("tcp_user_timeout", kTcpUserTimeoutMs);
  add("fallback_application_name", "qirra");
  if (!source.conninfo.empty()) add("dbname", source.conninfo.c_str());
  if (!credentials.login().empty()) add("user", credentials.login().c_str());
  if (!credentials.password().empty()) add("password", credentials.password().c_str());
  add("client_encoding", "GBK");
  add(nullptr, nullptr);

  PGconn* raw = PQconnectStartParams(keywords.data(), values.data(), /*expand_dbname=*/1);
  if (raw == nullptr) return nullptr;
  PQsetNoticeProcessor(raw, IgnoreNotice, nullptr);
  *sqlstate = FinishConnect(raw, false, timedOut);
  return raw;
}

}  // namespace

bool TakeNotices(Connection& session, std::uint64_t* notices) {
  return static_cast<PostgresConnection&>(session).TakeNotices(notices);
}

int SessionGeneration(const Connection& session) {
  return static_cast<const PostgresConnection&>(session).generation();
}

int SessionSocket(const Connection& session) {
  return static_cast<const PostgresConnection&>(session).socket();
}

std::unique_ptr<Connection> OpenPostgres(const DataSource& source, const Credentials& credentials,
                                         std::string* problem) {
  if (!MayAsk(source.conninfo, credentials.login())) {
    AfxNoteDataFailure(AfxDataFailure::kServerGone);
    if (problem != nullptr)
      *problem =
          "the server ran out of time earlier and has not answered since (it is asked again "
          "about once a second)";
    return nullptr;
  }
  std::string_view sqlstate;
  bool timedOut = false;
  PGconn* raw = ConnectPostgres(source, credentials, &sqlstate, &timedOut);
  if (raw == nullptr) {
    if (problem != nullptr) *problem = "out of memory";
    return nullptr;
  }
  auto connection = std::make_unique<PostgresConnection>(
      raw, source.conninfo, source.readOnly, source.idleTimeoutSeconds, source.transactionPooler,
      source.notifyChanges ? ListenerFor(source, credentials) : nullptr);
  if (PQstatus(raw) != CONNECTION_OK) {
    // A refused login or a full server is no silent server; anything else is a server that
    // did not answer.
    std::string server = WithoutTrailingSpace(WithoutVerboseFields(PQerrorMessage(raw)).c_str());
    // libpq says nothing of a connect that its caller stopped waiting for.
    if (timedOut) server = server.empty() ? "timeout expired" : "timeout expired: " + server;
    const bool login = LoginRefused(sqlstate) || PQconnectionNeedsPassword(raw);
    AfxNoteDataFailure(timedOut                     ? AfxDataFailure::kServerGone
                       : NoFreeSlots(sqlstate)      ? AfxDataFailure::kServerFull
                       : login                      ? AfxDataFailure::kLoginRefused
                       : !sqlstate.empty()          ? AfxDataFailure::kCantOpen
                       : CertificateRefused(server) ? AfxDataFailure::kCantOpen
                                                    : AfxDataFailure::kServerGone);
    if (timedOut) NoteStalled(source.conninfo);
    if (problem != nullptr) *problem = ConnectFailure(raw, sqlstate, server, source, credentials);
    return nullptr;
  }
  if (!connection->SetUp()) {
    if (problem != nullptr)
      *problem = "the session could not be set up: " + WithoutTrailingSpace(PQerrorMessage(raw));
    return nullptr;
  }
  return connection;
}

}  // namespace qirra::db::detail

namespace qirra::db {

std::uint64_t ServerRoundTrips() noexcept {
  return detail::roundTrips.load(std::memory_order_relaxed);
}

void ForgetStalledServers() { detail::ForgetStalled(); }

std::string PasswordVerifier(Connection& connection, const std::string& role,
                             const std::string& password) {
  if (connection.driver() != Driver::kPostgresql) return {};
  return static_cast<detail::PostgresConnection&>(connection).Verifier(role, password);
}

std::string LibpqVersion() {
  // Since version 10, libpq reports major * 10000 + minor.
  int version = PQlibVersion();
  return std::to_string(version / 10000) + "." + std::to_string(version % 10000);
}

}  // namespace qirra::db
