// What is PostgreSQL's own in the backend: reaching the server (or failing to, and saying
// why), the row-id column, the text encoding, sessions that the server ends, locks.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db_fixture.h"
#include "loopback_sockets.h"
#include "qirra/memo.h"
#include "test_backend.h"

namespace qirra::db::testing {
namespace {

// 系统 in code page 936, and in UTF-8 as hex.
constexpr char kSystem936[] = "\xCF\xB5\xCD\xB3";
constexpr char kSystemUtf8Hex[] = "e7b3bbe7bb9f";

class PostgresTest : public DbTest {
 protected:
  void SetUp() override {
    store_ = std::make_unique<BackendStore>(Backend::kPostgresql, dir_.path());
    if (store_->skipped()) GTEST_SKIP() << store_->problem();
    ASSERT_EQ(store_->problem(), "");
    WriteRegistry("[perm]\n" + store_->Section() + "[perm_ro]\n" +
                  store_->Section("", "read_only = yes\n"));
    source_ = FindDataSource("perm").value_or(DataSource{});
    credentials_ = CredentialsFor(source_).value_or(Credentials());
    lease_ = Acquire(source_, credentials_);
    ASSERT_TRUE(lease_);
    raw_ = RawDatabase::Open(*store_);
  }
  void TearDown() override {
    lease_.reset();
    raw_.reset();
    DbTest::TearDown();
  }

  // The server's process id for the lease's session.
  std::string SessionPid(Connection& connection) {
    Statement* pid = connection.Prepare("SELECT pg_backend_pid()");
    if (pid == nullptr) return "";
    pid->Reset();
    std::string text = pid->Step() == Status::kRow ? std::string(pid->ColumnText(0)) : "";
    pid->Reset();
    return text;
  }

  // Ends a session from the server's side, as a restart does, and waits until it is gone.
  void Terminate(const std::string& pid) {
    ASSERT_EQ(raw_->Text("SELECT pg_terminate_backend(" + pid + ", 10000)"), "t");
  }

  std::unique_ptr<BackendStore> store_;
  DataSource source_;
  Credentials credentials_;
  Lease lease_;
  std::unique_ptr<RawDatabase> raw_;
};

TEST_F(PostgresTest, TheRowIdColumnIsLeftOutOfTheColumnsAndFoundOnlyWhereItIs) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE with_id (" + lease_->RowIdColumnDefinition() +
                         ", \"A\" TEXT); CREATE TABLE without_id (\"A\" TEXT); "
                         "CREATE TABLE text_id (\"ado$row_id\" TEXT, \"A\" TEXT)"),
            Status::kOk);
  for (const char* table : {"with_id", "without_id", "text_id"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(lease_->TableColumns(table), std::vector<std::string>{"A"});
  }
  EXPECT_EQ(lease_->RowIdColumn("with_id", {"A"}), "\"ado$row_id\"");
  EXPECT_EQ(lease_->RowIdColumn("without_id", {"A"}), "");
  EXPECT_EQ(lease_->RowIdColumn("text_id", {"A"}), "");  // not a number
  EXPECT_EQ(lease_->RowIdColumn("missing", {}), "");
  // The server gives row ids itself; none can be written.
  EXPECT_EQ(raw_->Exec("INSERT INTO with_id (\"ado$row_id\", \"A\") VALUES (5, 'x')"),
            RawResult::kFailed);
}

TEST_F(PostgresTest, IndexesAndSequencesHaveNoColumns) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE t (\"A\" TEXT UNIQUE); CREATE SEQUENCE s; "
                         "CREATE VIEW v AS SELECT \"A\" FROM t"),
            Status::kOk);
  EXPECT_TRUE(lease_->TableColumns("t_A_key").empty());
  EXPECT_TRUE(lease_->TableColumns("s").empty());
  EXPECT_EQ(lease_->TableColumns("v"), std::vector<std::string>{"A"});
  EXPECT_TRUE(lease_->TableColumns("T").empty());  // names are compared as written
}

// Without the change signal nothing vouches for a table's columns: each opening asks, and the
// row-id column comes with the answer. Whatever another session changes is seen at once.
TEST_F(PostgresTest, WithoutAChangeSignalATablesColumnsAreAskedEachTime) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE t (" + lease_->RowIdColumnDefinition() +
                         ", \"A\" TEXT, \"B\" TEXT)"),
            Status::kOk);
  const std::vector<std::string> both{"A", "B"};
  ASSERT_EQ(lease_->TableColumns("t"), both);
  std::uint64_t before = ServerRoundTrips();
  EXPECT_EQ(lease_->TableColumns("t"), both);
  EXPECT_EQ(lease_->RowIdColumn("t", both), "\"ado$row_id\"");
  EXPECT_EQ(ServerRoundTrips() - before, 1u);
  ASSERT_EQ(raw_->Exec("ALTER TABLE t ADD COLUMN \"D\" TEXT"), RawResult::kOk);
  EXPECT_EQ(lease_->TableColumns("t"), (std::vector<std::string>{"A", "B", "D"}));
  ASSERT_EQ(raw_->Exec("ALTER TABLE t DROP COLUMN \"D\""), RawResult::kOk);

  ASSERT_EQ(lease_->Exec("ALTER TABLE t ADD COLUMN \"C\" TEXT"), Status::kOk);
  EXPECT_EQ(lease_->TableColumns("t"), (std::vector<std::string>{"A", "B", "C"}));

  Statement* select = lease_->Prepare("SELECT \"B\" FROM t");
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(raw_->Exec("ALTER TABLE t DROP COLUMN \"B\""), RawResult::kOk);
  select->Reset();
  EXPECT_EQ(select->Step(), Status::kNoTable);
  select->Reset();
  EXPECT_EQ(lease_->TableColumns("t"), (std::vector<std::string>{"A", "C"}));

  // A missing table is asked about each time: it may be made any moment.
  EXPECT_TRUE(lease_->TableColumns("later").empty());
  ASSERT_EQ(raw_->Exec("CREATE TABLE later (\"X\" TEXT)"), RawResult::kOk);
  EXPECT_EQ(lease_->TableColumns("later"), std::vector<std::string>{"X"});
}

// What the session learnt of a table's columns it keeps, for a handle that opens the table
// again; TableColumns still asks, and what the session itself changes or a failure forgets it.
TEST_F(PostgresTest, ATablesKnownColumnsAreKeptForTheSession) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE t (" + lease_->RowIdColumnDefinition() + ", \"A\" TEXT)"),
            Status::kOk);
  const std::vector<std::string> a{"A"};
  const std::vector<std::string> ab{"A", "B"};
  ASSERT_EQ(lease_->KnownTableColumns("t"), a);
  std::uint64_t before = ServerRoundTrips();
  EXPECT_EQ(lease_->KnownTableColumns("t"), a);
  EXPECT_EQ(lease_->RowIdColumn("t", a), "\"ado$row_id\"");
  EXPECT_EQ(ServerRoundTrips() - before, 0u);

  // Another session's change shows where it is asked for.
  ASSERT_EQ(raw_->Exec("ALTER TABLE t ADD COLUMN \"B\" TEXT"), RawResult::kOk);
  EXPECT_EQ(lease_->KnownTableColumns("t"), a);
  EXPECT_EQ(lease_->TableColumns("t"), ab);
  EXPECT_EQ(lease_->KnownTableColumns("t"), ab);

  // The session's own change of a schema, and a failed command, forget what was known.
  const struct {
    const char* label;
    std::function<void()> change;
    std::vector<std::string> after;
  } forgetting[] = {
      {"a command of the session",
       [&] { ASSERT_EQ(lease_->Exec("ALTER TABLE t DROP COLUMN \"B\""), Status::kOk); }, a},
      {"a failed statement",
       [&] {
         ASSERT_EQ(raw_->Exec("ALTER TABLE t ADD COLUMN \"C\" TEXT"), RawResult::kOk);
         EXPECT_EQ(lease_->Exec("SELECT \"missing\" FROM t"), Status::kNoTable);
       },
       {"A", "C"}},
  };
  for (const auto& step : forgetting) {
    SCOPED_TRACE(step.label);
    step.change();
    EXPECT_EQ(lease_->KnownTableColumns("t"), step.after);
  }
}

// A column's type changed by another session makes the server refuse a statement that reads
// it as it was prepared: it is prepared again, at once outside a transaction; inside one the
// transaction is lost, the failure tells that the table changed, and the next run is fine.
TEST_F(PostgresTest, AStatementWhoseResultChangedTypeIsPreparedAgain) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE t (\"A\" TEXT); INSERT INTO t VALUES ('x')"), Status::kOk);
  Statement* select = lease_->Prepare("SELECT \"A\" FROM t");
  ASSERT_NE(select, nullptr);
  auto read = [&] {
    select->Reset();
    Status status = select->Step();
    std::string text = status == Status::kRow ? std::string(select->ColumnText(0)) : "";
    select->Reset();
    return status == Status::kRow ? text : "<failed>";
  };
  ASSERT_EQ(read(), "x");
  ASSERT_EQ(raw_->Exec("ALTER TABLE t ALTER COLUMN \"A\" TYPE VARCHAR(10)"), RawResult::kOk);
  EXPECT_EQ(read(), "x");

  ASSERT_EQ(raw_->Exec("ALTER TABLE t ALTER COLUMN \"A\" TYPE TEXT"), RawResult::kOk);
  ASSERT_EQ(lease_->Begin(false), Status::kOk);
  select->Reset();
  EXPECT_EQ(select->Step(), Status::kNoTable);
  select->Reset();
  EXPECT_NE(lease_->Commit(), Status::kOk);
  EXPECT_EQ(read(), "x");
  EXPECT_EQ(read(), "x");
}

// Under the change signal a table's columns are learnt once, and a change of the schema made
// elsewhere (which no trigger signals) is found within a second.
TEST_F(PostgresTest, UnderTheChangeSignalATablesColumnsAreLearntOnce) {
  if (MemoOff(Memo::kColumns)) GTEST_SKIP() << "the memo of columns is off";
  WriteRegistry("[notify]\n" + store_->Section("", "changes = notify\n"));
  Lease lease = Acquire(FindDataSource("notify").value(), credentials_);
  ASSERT_TRUE(lease);
  ASSERT_EQ(lease->Exec("CREATE TABLE t (" + lease->RowIdColumnDefinition() + ", \"A\" TEXT)"),
            Status::kOk);
  ASSERT_EQ(lease->WatchChanges("t"), Status::kOk);
  CommitMark mark;
  ASSERT_TRUE(lease->ReadCommitMark(&mark));
  ASSERT_EQ(lease->TableColumns("t"), std::vector<std::string>{"A"});
  std::uint64_t before = ServerRoundTrips();
  EXPECT_EQ(lease->TableColumns("t"), std::vector<std::string>{"A"});
  EXPECT_EQ(lease->RowIdColumn("t", {"A"}), "\"ado$row_id\"");
  EXPECT_LE(ServerRoundTrips() - before, 1u) << "at most the listener's look once a second";

  ASSERT_EQ(raw_->Exec("ALTER TABLE t ADD COLUMN \"B\" TEXT"), RawResult::kOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(lease->TableColumns("t"), (std::vector<std::string>{"A", "B"}));
  // A table without the trigger: nothing is vouched for.
  ASSERT_EQ(raw_->Exec("CREATE TABLE u (\"A\" TEXT)"), RawResult::kOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_FALSE(lease->ReadCommitMark(&mark));
}

TEST_F(PostgresTest, EveryCallThatWaitsForTheServerIsCounted) {
  Statement* one = lease_->Prepare("SELECT 1");  // prepared: one
  ASSERT_NE(one, nullptr);
  struct Call {
    const char* label;
    std::function<void()> make;
    std::uint64_t roundTrips;
  };
  const Call calls[] = {
      {"a prepared statement run",
       [&] {
         one->Reset();
         one->Step();
         one->Step();
         one->Reset();
       },
       1},
      {"one prepared again: a lookup", [&] { lease_->Prepare("SELECT 1"); }, 0},
      {"a statement prepared", [&] { lease_->Prepare("SELECT 2"); }, 1},
      {"a command", [&] { lease_->Exec("SELECT 1"); }, 1},
      {"a transaction",
       [&] {
         lease_->Begin(false);
         lease_->Commit();
       },
       2},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.label);
    std::uint64_t before = ServerRoundTrips();
    call.make();
    EXPECT_EQ(ServerRoundTrips() - before, call.roundTrips);
  }
}

// A rider comes back with the first statement of each later call, in its round trip, and its row
// counts for that call only; it stops after a call that did not ask for its row, rides in no
// transaction, outside every call and with the statement named as reading what it reads, and the
// statement runs whether the rider fails or not.
TEST_F(PostgresTest, ARiderComesWithTheFirstStatementOfEachCallThatAsksForIt) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE counted (n INTEGER)"), Status::kOk);
  Statement* rider = lease_->Prepare("SELECT count(*), NULL FROM counted");
  Statement* write = lease_->Prepare("INSERT INTO counted (n) VALUES (1)");
  Statement* failing = lease_->Prepare("SELECT 1 / (count(*) - count(*)) FROM counted");
  ASSERT_NE(rider, nullptr);
  ASSERT_NE(write, nullptr);
  ASSERT_NE(failing, nullptr);
  auto run = [](Statement* statement) {
    statement->Reset();
    Status status = statement->Step();
    statement->Reset();
    return status;
  };
  using Row = std::vector<std::optional<std::string>>;
  Row row;
  {
    FileWatchScope call;
    lease_->RideAlong(rider);
    EXPECT_EQ(run(write), Status::kDone);  // from the next call on
    EXPECT_FALSE(lease_->RiderRow(&row));
  }
  {
    FileWatchScope call;
    std::uint64_t before = ServerRoundTrips();
    EXPECT_EQ(run(write), Status::kDone);
    EXPECT_EQ(ServerRoundTrips() - before, 1u);
    ASSERT_TRUE(lease_->RiderRow(&row));
    EXPECT_EQ(row, (Row{"1", std::nullopt})) << "read just before the statement it rode with";
    EXPECT_EQ(run(write), Status::kDone);  // not the first: it does not ride again
    ASSERT_TRUE(lease_->RiderRow(&row));
    EXPECT_EQ(row, (Row{"1", std::nullopt}));
  }
  {
    FileWatchScope call;
    EXPECT_FALSE(lease_->RiderRow(&row)) << "it has not ridden in this call yet";
    ASSERT_EQ(lease_->Begin(true), Status::kOk);
    EXPECT_EQ(run(write), Status::kDone);
    ASSERT_EQ(lease_->Commit(), Status::kOk);
    EXPECT_FALSE(lease_->RiderRow(&row)) << "no rider in a transaction";
    EXPECT_EQ(run(write), Status::kDone);  // rides; its row is not asked for in this call
  }
  {
    FileWatchScope call;
    EXPECT_EQ(run(write), Status::kDone);
    EXPECT_FALSE(lease_->RiderRow(&row)) << "the last call did not ask for it";
  }
  lease_->RideAlong(rider);
  EXPECT_EQ(run(write), Status::kDone);
  EXPECT_FALSE(lease_->RiderRow(&row)) << "outside a call";
  lease_->RideAlong(rider, write);
  {
    FileWatchScope call;
    EXPECT_EQ(run(write), Status::kDone);
    EXPECT_FALSE(lease_->RiderRow(&row)) << "not with the statement that reads what it reads";
  }
  lease_->RideAlong(failing);
  {
    FileWatchScope call;
    EXPECT_EQ(run(write), Status::kDone);
    EXPECT_FALSE(lease_->RiderRow(&row));
    EXPECT_EQ(run(rider), Status::kRow) << "the session goes on";
  }
  EXPECT_EQ(raw_->Text("SELECT count(*) FROM counted"), "9");
}

TEST_F(PostgresTest, ParameterMarksInsideQuotesAreText) {
  Statement* select = lease_->Prepare("SELECT '?' AS \"a?\", ?::text, '''?'''");
  ASSERT_NE(select, nullptr);
  select->Reset();
  select->BindText(1, "bound");
  ASSERT_EQ(select->Step(), Status::kRow);
  EXPECT_EQ(select->ColumnText(0), "?");
  EXPECT_EQ(select->ColumnText(1), "bound");
  EXPECT_EQ(select->ColumnText(2), "'?'");
  EXPECT_EQ(select->Step(), Status::kDone);
  select->Reset();
}

TEST_F(PostgresTest, TextsTravelAsCodePage936AndAreStoredAsCharacters) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE t (v TEXT)"), Status::kOk);
  Statement* insert = lease_->Prepare("INSERT INTO t (v) VALUES (?)");
  insert->Reset();
  insert->BindText(1, kSystem936);
  ASSERT_EQ(insert->Step(), Status::kDone);
  insert->Reset();
  // A NUL cannot be stored: the value is refused, not cut short.
  insert->BindText(1, std::string_view("cut\0here", 8));
  EXPECT_EQ(insert->Step(), Status::kError);
  insert->Reset();

  Statement* select = lease_->Prepare("SELECT v, length(v) FROM t");
  select->Reset();
  ASSERT_EQ(select->Step(), Status::kRow);
  EXPECT_EQ(select->ColumnText(0), kSystem936);
  EXPECT_EQ(select->ColumnInt(1), 2);  // two characters, not four bytes
  EXPECT_EQ(select->Step(), Status::kDone);
  select->Reset();
  EXPECT_EQ(raw_->Text("SELECT encode(convert_to(v, 'UTF8'), 'hex') FROM t"), kSystemUtf8Hex);
}

TEST_F(PostgresTest, NoticesAreNotPrinted) {
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(lease_->Exec("CREATE TABLE IF NOT EXISTS t (v TEXT)"), Status::kOk);
  ASSERT_EQ(lease_->Exec("CREATE TABLE IF NOT EXISTS t (v TEXT)"), Status::kOk);  // a notice
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(PostgresTest, AReadOnlyDataSourceRefusesWrites) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('before')"), Status::kOk);
  Lease readOnly = Acquire(FindDataSource("perm_ro").value(), credentials_);
  ASSERT_TRUE(readOnly);
  EXPECT_NE(readOnly.get(), lease_.get());
  EXPECT_EQ(readOnly->Exec("INSERT INTO t VALUES ('after')"), Status::kReadOnly);
  ASSERT_EQ(readOnly->Begin(true), Status::kOk);
  EXPECT_EQ(readOnly->Exec("UPDATE t SET v = 'after'"), Status::kReadOnly);
  EXPECT_EQ(readOnly->Rollback(), Status::kOk);
  EXPECT_EQ(readOnly->Exec("CREATE TABLE u (v TEXT)"), Status::kReadOnly);
  EXPECT_FALSE(readOnly->Broken());
  EXPECT_EQ(raw_->Rows("SELECT v FROM t"), "before|\n");
}

TEST_F(PostgresTest, ALockHeldElsewhereMakesAWriteBusy) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('a')"), Status::kOk);
  Statement* timeout = lease_->Prepare("SELECT current_setting('lock_timeout')");
  timeout->Reset();
  ASSERT_EQ(timeout->Step(), Status::kRow);
  // Every session waits this long at most: a second less than a command may take (the 5 s
  // connect timeout), so that a lock held elsewhere is told as busy, not as a stalled server.
  EXPECT_EQ(timeout->ColumnText(0), "4s");
  timeout->Reset();

  ASSERT_EQ(raw_->Exec("BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE"), RawResult::kOk);
  // A shorter wait than the session's own, so that the test does not sit out five seconds.
  ASSERT_EQ(lease_->Exec("SET lock_timeout = '50ms'"), Status::kOk);
  EXPECT_EQ(lease_->Exec("UPDATE t SET v = 'b'"), Status::kBusy);
  EXPECT_FALSE(lease_->Broken());
  ASSERT_EQ(raw_->Exec("ROLLBACK"), RawResult::kOk);
  EXPECT_EQ(lease_->Exec("UPDATE t SET v = 'b'"), Status::kOk);
}

TEST_F(PostgresTest, ASessionEndedWhileIdleIsNotLentAgain) {
  std::string pid = SessionPid(*lease_.get());
  ASSERT_FALSE(pid.empty());
  lease_.reset();  // idle in the pool
  Terminate(pid);

  lease_ = Acquire(source_, credentials_);
  ASSERT_TRUE(lease_);
  EXPECT_NE(SessionPid(*lease_.get()), pid);  // a new session; the old one was closed
  EXPECT_FALSE(lease_->Broken());
  EXPECT_EQ(LiveConnectionCount(), 1);
}

TEST_F(PostgresTest, ASessionEndedOnLoanConnectsAnewAtItsNextCommand) {
  Statement* one = lease_->Prepare("SELECT 1");
  ASSERT_NE(one, nullptr);
  std::string pid = SessionPid(*lease_.get());
  Terminate(pid);
  // A table handle keeps its connection for its life: it works again once the server does.
  one->Reset();
  EXPECT_EQ(one->Step(), Status::kRow);  // prepared again in the new session
  one->Reset();
  EXPECT_NE(SessionPid(*lease_.get()), pid);
  EXPECT_FALSE(lease_->Broken());
  EXPECT_EQ(lease_->Exec("SELECT 1"), Status::kOk);
}

TEST_F(PostgresTest, ASessionEndedInATransactionFailsUntilTheTransactionIsEnded) {
  ASSERT_EQ(lease_->Exec("CREATE TABLE t (v TEXT)"), Status::kOk);
  Statement* insert = lease_->Prepare("INSERT INTO t (v) VALUES (?)");
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  insert->Reset();
  insert->BindText(1, "lost with the transaction");
  ASSERT_EQ(insert->Step(), Status::kDone);
  Terminate(SessionPid(*lease_.get()));

  // Nothing meant for the transaction may run outside it.
  insert->Reset();
  insert->BindText(1, "never written");
  EXPECT_EQ(insert->Step(), Status::kBroken);
  EXPECT_EQ(lease_->Exec("INSERT INTO t (v) VALUES ('nor this')"), Status::kBroken);
  EXPECT_EQ(lease_->Begin(true), Status::kBroken);
  EXPECT_TRUE(lease_->Broken());
  EXPECT_EQ(lease_->Commit(), Status::kBroken);  // never reported committed

  // Ended, the transaction is over; the next command connects anew.
  insert->Reset();
  insert->BindText(1, "after");
  EXPECT_EQ(insert->Step(), Status::kDone);
  insert->Reset();
  EXPECT_EQ(raw_->Rows("SELECT v FROM t"), "after|\n");
}

TEST_F(PostgresTest, ABrokenConnectionIsDroppedWhenReturned) {
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  Terminate(SessionPid(*lease_.get()));
  EXPECT_EQ(lease_->Exec("SELECT 1"), Status::kBroken);
  lease_.reset();  // returned with its transaction lost
  EXPECT_EQ(LiveConnectionCount(), 0);

  lease_ = Acquire(source_, credentials_);
  ASSERT_TRUE(lease_);
  EXPECT_EQ(lease_->Exec("SELECT 1"), Status::kOk);
}

// A registry entry for the test server with another password file, login or database.
class PostgresConnectTest : public PostgresTest {
 protected:
  DataSource Variant(const std::string& lines) {
    WriteRegistry("[variant]\ndriver = postgresql\n" + lines);
    return FindDataSource("variant").value_or(DataSource{});
  }
};

TEST_F(PostgresConnectTest, AWrongPasswordGivesNoConnectionAndSaysSo) {
  Credentials wrong(store_->login(), "not the password");
  EXPECT_FALSE(Acquire(source_, wrong));
  EXPECT_EQ(LiveConnectionCount(), 1);  // the fixture's own
  std::string problem = ConnectionProblem(source_, wrong);
  EXPECT_NE(problem.find("password authentication failed"), std::string::npos) << problem;
  EXPECT_EQ(problem.find("not the password"), std::string::npos);
  EXPECT_EQ(ConnectionProblem(source_, credentials_), "");
}

TEST_F(PostgresConnectTest, AMissingDatabaseGivesNoConnectionAndSaysSo) {
  DataSource missing =
      Variant("conninfo = " + PgServerFromEnvironment()->conninfo + " dbname=no_such_db\n");
  EXPECT_FALSE(Acquire(missing, credentials_));
  std::string problem = ConnectionProblem(missing, credentials_);
  EXPECT_NE(problem.find("does not exist"), std::string::npos) << problem;
  EXPECT_EQ(problem.find(credentials_.password()), std::string::npos);
}

TEST_F(PostgresConnectTest, TheLoginOfTheCredentialsIsTheRoleUsed) {
  // The login given wins over a user named in the connection string.
  DataSource named = Variant("conninfo = " + store_->conninfo() + " user=nobody_else\n");
  Lease lease = Acquire(named, credentials_);
  ASSERT_TRUE(lease);
  Statement* user = lease->Prepare("SELECT current_user");
  user->Reset();
  ASSERT_EQ(user->Step(), Status::kRow);
  EXPECT_EQ(user->ColumnText(0), store_->login());
  user->Reset();
}

// The test server with TLS (scripts/pg-server start --tls): ZANDRIK_TEST_PG_TLS_CONNINFO demands
// TLS with the server's certificate checked against the test authority and the host name;
// ZANDRIK_TEST_PG_OTHER_CA names an authority that signed nothing of the server's.
class PostgresTlsTest : public PostgresConnectTest {
 protected:
  void SetUp() override {
    PostgresConnectTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const char* tls = std::getenv("ZANDRIK_TEST_PG_TLS_CONNINFO");
    const char* other = std::getenv("ZANDRIK_TEST_PG_OTHER_CA");
    if (tls == nullptr || other == nullptr)
      GTEST_SKIP() << "the test server has no TLS: ZANDRIK_TEST_PG_TLS_CONNINFO and "
                      "ZANDRIK_TEST_PG_OTHER_CA are unset (scripts/pg-server start --tls)";
    tlsConninfo_ = tls;
    otherAuthority_ = other;
  }
  std::string tlsConninfo_;
  std::string otherAuthority_;
};

TEST_F(PostgresTlsTest, AVerifiedSessionIsEncryptedAndSaysWithWhat) {
  DataSource verified = Variant("conninfo = " + tlsConninfo_ + "\n");
  Lease lease = Acquire(verified, credentials_);
  ASSERT_TRUE(lease) << ConnectionProblem(verified, credentials_);
  std::optional<Endpoint> endpoint = lease->ServerEndpoint();
  ASSERT_TRUE(endpoint);
  EXPECT_TRUE(endpoint->encrypted);
  EXPECT_TRUE(endpoint->protocol.starts_with("TLSv1.")) << endpoint->protocol;
  EXPECT_NE(endpoint->cipher, "");
  EXPECT_EQ(endpoint->host, "localhost");
  EXPECT_TRUE(OnThisMachine(*endpoint));

  std::optional<Endpoint> plain = lease_->ServerEndpoint();
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->encrypted);
  EXPECT_EQ(plain->protocol, "");
}

TEST_F(PostgresTlsTest, ACertificateOfAnotherAuthorityIsRefusedAndSaysSo) {
  // The later sslrootcert of a connection string wins.
  DataSource wrong =
      Variant("conninfo = " + tlsConninfo_ + " sslrootcert=" + otherAuthority_ + "\n");
  EXPECT_FALSE(Acquire(wrong, credentials_));
  std::string problem = ConnectionProblem(wrong, credentials_);
  EXPECT_TRUE(problem.starts_with(
      "the server's certificate could not be verified (certificate verification failed)"))
      << problem;
  EXPECT_EQ(problem.find(credentials_.password()), std::string::npos);
}

// A port where nothing listens and one that accepts connections and never answers.
class UnreachableServerTest : public DbTest {
 protected:
  DataSource At(int port, const std::string& extra = "") {
    WriteRegistry("[central]\ndriver = postgresql\nconninfo = host=127.0.0.1 port=" +
                  std::to_string(port) + " dbname=perm" + extra + "\nlogin = zandrik\n");
    return FindDataSource("central").value_or(DataSource{});
  }
};

TEST_F(UnreachableServerTest, NoServerGivesNoConnectionAndSaysSo) {
  SilentListener was;  // a port that was free a moment ago
  ASSERT_GT(was.port(), 0);
  was.Close();
  DataSource source = At(was.port());
  EXPECT_FALSE(Acquire(source, Credentials("zandrik", "pw")));
  EXPECT_EQ(LiveConnectionCount(), 0);
  std::string problem = ConnectionProblem(source, Credentials("zandrik", "pw"));
  EXPECT_NE(problem.find("refused"), std::string::npos) << problem;
}

// Waits out the backend's own connect timeout (five seconds): without it, libpq would wait
// for the server for ever.
TEST_F(UnreachableServerTest, AServerThatNeverAnswersIsGivenUpAfterTheConnectTimeout) {
  SilentListener silent;
  ASSERT_GT(silent.port(), 0);
  DataSource source = At(silent.port());
  std::string problem = ConnectionProblem(source, Credentials("zandrik", "pw"));
  EXPECT_NE(problem.find("timeout"), std::string::npos) << problem;
}

}  // namespace
}  // namespace qirra::db::testing
