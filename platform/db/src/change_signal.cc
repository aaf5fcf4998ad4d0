// The listening session of the change signal, a connection of the backend's own (so that no
// command of it waits past the backend's limits).
#include "change_signal.h"

#include <atomic>

#include "listener_index.h"
#include "postgres_backend.h"
#include "qirra/socket_watch.h"

namespace qirra::db::detail {
namespace {

constexpr std::chrono::seconds kVerifyEvery{1};
constexpr std::chrono::seconds kRetryEvery{1};

std::atomic<std::uint64_t> lastSessionId{0};
std::atomic<std::uint64_t> lastMark{0};

std::int64_t Ticks(std::chrono::steady_clock::time_point at) {
  return at.time_since_epoch().count();
}

// Raised while a caller holds the lock: from before it may take anything from the socket
// until after it has published what that was.
class Busy {
 public:
  explicit Busy(std::atomic<int>& busy) : busy_(busy) {
    busy_.fetch_add(1, std::memory_order_seq_cst);
  }
  ~Busy() { busy_.fetch_sub(1, std::memory_order_seq_cst); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  std::atomic<int>& busy_;
};

// Whether every table of the session's schema sends the signal (no table: it does not), the
// counter, and the shape of the schema's tables, in one row.
constexpr char kVerify[] =
    "SELECT (SELECT count(*) > 0 AND bool_and(EXISTS (SELECT 1 FROM pg_catalog.pg_trigger t "
    "  WHERE t.tgrelid = c.oid AND t.tgname = 'qirra_changes' AND t.tgenabled <> 'D')) "
    "  FROM pg_catalog.pg_class c "
    "  WHERE c.relnamespace = pg_catalog.current_schema()::pg_catalog.regnamespace "
    "  AND c.relkind IN ('r', 'p')), "
    "(SELECT last_value::text || ':' || is_called::text FROM qirra_change_count), "
    "(SELECT pg_catalog.md5(coalesce(pg_catalog.string_agg(c.oid::text || ' ' || a.attname || "
    "  ' ' || a.atttypid::text, ',' ORDER BY c.oid, a.attnum), '')) "
    "  FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
    "  WHERE c.relnamespace = pg_catalog.current_schema()::pg_catalog.regnamespace "
    "  AND c.relkind IN ('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped)";

}  // namespace

std::string WatchChangesSql(std::string_view quotedTable) {
  std::string table(quotedTable);
  // The function keeps the schema it was made in, so that a writer whose search path differs
  // still finds the counter.
  return "CREATE SEQUENCE IF NOT EXISTS qirra_change_count; "
         "CREATE OR REPLACE FUNCTION qirra_note_change() RETURNS trigger LANGUAGE plpgsql "
         "SET search_path FROM CURRENT AS $$ BEGIN "
         "PERFORM pg_catalog.pg_notify('qirra_changes', nextval('qirra_change_count')::text); "
         "RETURN NULL; END $$; "
         "DROP TRIGGER IF EXISTS qirra_changes ON " +
         table + "; CREATE TRIGGER qirra_changes AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " +
         table + " FOR EACH STATEMENT EXECUTE FUNCTION qirra_note_change()";
}

namespace {

DataSource WithoutSignal(DataSource source) {
  source.notifyChanges = false;
  source.idleTimeoutSeconds = 0;  // it listens while idle
  // LISTEN needs a session of its own on the server, which a pooler does not give.
  if (!source.listenConninfo.empty()) {
    source.conninfo = source.listenConninfo;
    source.transactionPooler = false;
  }
  return source;
}

}  // namespace

ChangeListener::ChangeListener(DataSource source, Credentials credentials)
    : source_(WithoutSignal(std::move(source))), credentials_(std::move(credentials)) {}

ChangeListener::~ChangeListener() { UnwatchSocket(watch_.load(std::memory_order_relaxed)); }

void ChangeListener::Drop() {
  // Unwatched before the socket closes: a descriptor of that number may be another socket then.
  UnwatchSocket(watch_.exchange(0, std::memory_order_acq_rel));
  published_.store(0, std::memory_order_release);
  session_.reset();
  vouching_ = false;
}

bool ChangeListener::Connect() {
  session_ = OpenPostgres(source_, credentials_, nullptr);
  if (session_ == nullptr) return false;
  if (session_->Exec("LISTEN qirra_changes") != Status::kOk) {
    Drop();
    return false;
  }
  generation_ = SessionGeneration(*session_);
  sessionId_ = ++lastSessionId;
  notices_ = 0;
  vouching_ = false;
  // Watched before anything is taken from it, so that what arrives from now on is seen by
  // every look that finds the socket quiet; none (0) leaves every ask to the lock.
  watch_.store(WatchSocket(SessionSocket(*session_)), std::memory_order_release);
  // Notices sent from here on arrive; a commit before LISTEN is seen by every read that
  // starts now, under this session's marks.
  Verify();
  return true;
}

void ChangeListener::Verify() {
  verifiedAt_ = std::chrono::steady_clock::now();
  verifyDue_.store(Ticks(verifiedAt_ + kVerifyEvery), std::memory_order_release);
  Statement* query = session_->Prepare(kVerify);
  bool vouching = false;
  std::string counter;
  std::string shape;
  if (query != nullptr) {
    query->Reset();
    if (query->Step() == Status::kRow && query->ColumnText(0) == "t" && !query->ColumnIsNull(1)) {
      vouching = true;
      counter = query->ColumnText(1);
      shape = query->ColumnText(2);
    }
    query->Reset();
  }
  // A session made anew by the command listens for nothing.
  if (!vouching || SessionGeneration(*session_) != generation_) {
    vouching_ = false;
    return;
  }
  // A doubt, or vouching again after a time without: what was kept goes.
  if (!vouching_ || counter != counter_ || shape != shape_) ++notices_;
  counter_ = std::move(counter);
  shape_ = std::move(shape);
  vouching_ = true;
}

bool ChangeListener::Listening() {
  if (session_ != nullptr && (session_->Broken() || SessionGeneration(*session_) != generation_))
    Drop();
  if (session_ != nullptr) return true;
  auto now = std::chrono::steady_clock::now();
  if (tried_ && now - triedAt_ < kRetryEvery) return false;
  tried_ = true;
  triedAt_ = now;
  return Connect();
}

bool ChangeListener::Mark(std::uint64_t* mark) {
  // The socket is asked first, then whether anyone is busy, then the mark: see the header.
  std::uint64_t watch = watch_.load(std::memory_order_acquire);
  if (watch != 0 && SocketQuiet(watch) && busy_.load(std::memory_order_seq_cst) == 0 &&
      Ticks(std::chrono::steady_clock::now()) < verifyDue_.load(std::memory_order_acquire)) {
    std::uint64_t published = published_.load(std::memory_order_acquire);
    if (published != 0) {
      *mark = published;
      return true;
    }
  }
  std::lock_guard lock(mutex_);
  Busy busy(busy_);
  Publish(MarkLocked());
  *mark = published_.load(std::memory_order_relaxed);
  return *mark != 0;
}

bool ChangeListener::MarkLocked() {
  // A lost session: whatever it would have said is unknown.
  if (!Listening() || !TakeNotices(*session_, &notices_)) {
    Drop();
    return false;
  }
  if (std::chrono::steady_clock::now() - verifiedAt_ >= kVerifyEvery) {
    Verify();
    if (!TakeNotices(*session_, &notices_) || SessionGeneration(*session_) != generation_) {
      Drop();
      return false;
    }
  }
  return vouching_;
}

void ChangeListener::Publish(bool vouching) {
  if (!vouching) {
    published_.store(0, std::memory_order_release);
    return;
  }
  if (published_.load(std::memory_order_relaxed) != 0 && publishedSession_ == sessionId_ &&
      publishedNotices_ == notices_)
    return;
  publishedSession_ = sessionId_;
  publishedNotices_ = notices_;
  published_.store(++lastMark, std::memory_order_release);
}

std::shared_ptr<ChangeListener> ListenerFor(const DataSource& source,
                                            const Credentials& credentials) {
  // Never destroyed: listeners may still be asked for marks while the process ends.
  static auto* listeners = new ListenerIndex<ChangeListener>;
  return listeners->For(source, credentials);
}

}  // namespace qirra::db::detail
