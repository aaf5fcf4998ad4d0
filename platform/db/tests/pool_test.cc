/*
 * Checks how the pool lends connections, takes them back, keeps them apart and drops them, mostly
 * over SQLite files in the fixture's directory. Tests that need a table start from WithTable,
 * whose own lease goes back to the pool, so one idle connection is already there when the test
 * acquires. Reuse is told from a new opening by comparing the pointers from Lease::get and by
 * LiveConnectionCount, which counts idle and lent connections together. A lease returns its
 * connection on reset or at the end of its scope, so the inner braces in the tests matter.
 */
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "db_fixture.h"
#include "qirra/os.h"
#include "test_backend.h"

namespace qirra::db::testing {
namespace {

class PoolTest : public DbTest {
 protected:
  // A data source on a database that holds the table t(v).
  DataSource WithTable(std::string_view name = "perm", std::string_view file = "perm.db") {
    DataSource source = SqliteSource(name, file);
    Lease lease = Acquire(source, Credentials(), OpenMode::kCreate);
    EXPECT_TRUE(lease);
    if (lease) {
      EXPECT_EQ(lease->Exec("CREATE TABLE t (v TEXT)"), Status::kOk);
    }
    return source;
  }
};

TEST_F(PoolTest, AReturnedConnectionIsLentAgain) {
  DataSource source = WithTable();
  Connection* first = nullptr;
  {
    Lease lease = Acquire(source, Credentials());
    ASSERT_TRUE(lease);
    first = lease.get();
  }
  Lease again = Acquire(source, Credentials());
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(LiveConnectionCount(), 1);
}

TEST_F(PoolTest, ConcurrentLeasesGetTheirOwnConnections) {
  DataSource source = WithTable();
  Lease a = Acquire(source, Credentials());
  Lease b = Acquire(source, Credentials());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(LiveConnectionCount(), 2);
  // Kept because the reset empties `a`; the pointer serves only for comparison with what `c` gets.
  Connection* first = a.get();
  a.reset();
  EXPECT_FALSE(a);
  EXPECT_EQ(LiveConnectionCount(), 2);  // idle, not closed
  Lease c = Acquire(source, Credentials());
  EXPECT_EQ(c.get(), first);
}

TEST_F(PoolTest, AMovedLeaseReturnsItsConnectionOnce) {
  DataSource source = WithTable();
  Lease a = Acquire(source, Credentials());
  Connection* connection = a.get();
  Lease b = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), connection);
  Lease c;
  c = std::move(b);
  EXPECT_EQ(c.get(), connection);
  c.reset();
  EXPECT_EQ(LiveConnectionCount(), 1);
  // If a moved-from lease had returned the connection too, `d` and `e` could both be lent the same
  // one and the count would stay at 1.
  Lease d = Acquire(source, Credentials());
  Lease e = Acquire(source, Credentials());
  EXPECT_EQ(LiveConnectionCount(), 2);  // one came from the pool, one was opened
}

TEST_F(PoolTest, PoolsAreKeptApartByDatabaseAndCredentials) {
  DataSource one = WithTable("one", "one.db");
  DataSource two = WithTable("two", "two.db");
  // The temporary lease ends with this statement, so the connection is idle again and free to be
  // lent when the other password is tried below.
  Connection* fromOne = Acquire(one, Credentials()).get();
  Lease fromTwo = Acquire(two, Credentials());
  EXPECT_NE(fromTwo.get(), fromOne);
  // Another password never gets a connection opened with a different one.
  Lease otherPassword = Acquire(one, Credentials("", "other"));
  EXPECT_NE(otherPassword.get(), fromOne);
  // Three are the idle one for one.db, the lent one for two.db and the one opened for the other
  // password.
  EXPECT_EQ(LiveConnectionCount(), 3);
}

TEST_F(PoolTest, ExistingModeNeverCreatesTheFile) {
  DataSource source = SqliteSource("perm", "missing.db");
  EXPECT_FALSE(Acquire(source, Credentials()));
  EXPECT_FALSE(qirra::os::RegularFileIdentity(source.path));
  EXPECT_EQ(LiveConnectionCount(), 0);

  EXPECT_TRUE(Acquire(source, Credentials(), OpenMode::kCreate));
  EXPECT_TRUE(qirra::os::RegularFileIdentity(source.path));
}

TEST_F(PoolTest, AFileThatIsNoDatabaseDoesNotOpen) {
  DataSource source = SqliteSource();
  dir_.Write("perm.db", std::string(4096, 'x'));
  EXPECT_FALSE(Acquire(source, Credentials()));
  EXPECT_EQ(LiveConnectionCount(), 0);
  // The refused file must also be left as it was, not overwritten with a new database.
  EXPECT_EQ(zandrik::testing::ReadFile(source.path), std::string(4096, 'x'));
}

TEST_F(PoolTest, APostgresqlServerThatCannotBeReachedGivesNoConnection) {
  WriteRegistry("[central]\ndriver=postgresql\nconninfo=host=127.0.0.1 port=1 dbname=perm\n");
  EXPECT_FALSE(Acquire(FindDataSource("central").value(), Credentials()));
  EXPECT_EQ(LiveConnectionCount(), 0);
}

TEST_F(PoolTest, ManyThreadsShareThePool) {
  DataSource source = WithTable();
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  // One element for each thread, so the threads write their failure counts without a lock.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        Lease lease = Acquire(source, Credentials());
        if (!lease || lease->Begin(true) != Status::kOk) {
          ++failures[t];
          continue;
        }
        Statement* insert = lease->Prepare("INSERT INTO t (v) VALUES (?1)");
        insert->Reset();
        // Values differ between threads because a thread makes fewer than 1000 rounds: thread 0
        // writes 0 to 39 and thread 7 writes 7000 to 7039. The DISTINCT count below relies on
        // this.
        insert->BindText(1, std::to_string(t * 1000 + i));
        bool ok = insert->Step() == Status::kDone;
        insert->Reset();
        if (!ok || lease->Commit() != Status::kOk) {
          lease->Rollback();
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  // A thread holds at most one lease at a time, so eight threads never need more than eight
  // connections.
  EXPECT_LE(LiveConnectionCount(), kThreads);
  EXPECT_GE(LiveConnectionCount(), 1);
  auto raw = RawDatabase::OpenSqlite(source.path);
  // 8 threads of 40 rounds make 320 rows. Fewer would mean a commit that was reported but lost,
  // and fewer distinct values a row written twice in place of another.
  EXPECT_EQ(raw->Text("SELECT count(*) FROM t"), std::to_string(kThreads * kRounds));
  EXPECT_EQ(raw->Text("SELECT count(DISTINCT v) FROM t"), std::to_string(kThreads * kRounds));
}

// Puts a new database (holding the table `fresh`) where `path` was, as a restore would:
// the old file and its log removed first, since a log left behind would be read as the new
// file's.
void ReplaceDatabase(const std::string& path) {
  // The result of remove is ignored, since the log files may not exist.
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  auto raw = RawDatabase::OpenSqlite(path, RawDatabase::SqliteMode::kCreate);
  ASSERT_EQ(raw->Exec("CREATE TABLE fresh (x TEXT)"), RawResult::kOk);
}

TEST_F(PoolTest, AConnectionWhoseFileWasReplacedWhileIdleIsNotLentAgain) {
  DataSource source = WithTable();
  // WithTable's connection is idle in the pool here and still belongs to the removed file. Finding
  // the table `fresh` below proves that the lease reads the new one.
  ReplaceDatabase(source.path);
  Lease lease = Acquire(source, Credentials());
  ASSERT_TRUE(lease);
  EXPECT_EQ(lease->TableColumns("fresh"), std::vector<std::string>{"x"});
  EXPECT_EQ(LiveConnectionCount(), 1);  // the old one was closed
}

TEST_F(PoolTest, AConnectionThatBrokeOnLoanIsDroppedWhenReturned) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows replaces no database file that a connection holds open";
#endif
  DataSource source = WithTable();
  {
    Lease lease = Acquire(source, Credentials());
    ASSERT_TRUE(lease);
    // The lease still holds the old file open, so the connection goes stale while it is in use and
    // not while it idles.
    ReplaceDatabase(source.path);
    EXPECT_TRUE(lease->Broken());
    // A write would go to the removed file and be lost: refused.
    EXPECT_EQ(lease->Begin(true), Status::kBroken);
  }
  // Zero, not one: the return closed the connection instead of keeping it idle.
  EXPECT_EQ(LiveConnectionCount(), 0);
  Lease fresh = Acquire(source, Credentials());
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->Broken());
  EXPECT_EQ(fresh->TableColumns("fresh"), std::vector<std::string>{"x"});
}

TEST_F(PoolTest, AStatementLeftSteppingIsRewoundBeforeTheConnectionIdles) {
  DataSource source = WithTable();
  {
    Lease lease = Acquire(source, Credentials());
    ASSERT_EQ(lease->Exec("INSERT INTO t VALUES ('a'); INSERT INTO t VALUES ('b')"), Status::kOk);
    Statement* select = lease->Prepare("SELECT v FROM t");
    select->Reset();
    ASSERT_EQ(select->Step(), Status::kRow);  // and not rewound: its snapshot stays open
    // The lease ends with both a half-read SELECT and an open write transaction, so its return has
    // to clear the two of them.
    ASSERT_EQ(lease->Begin(true), Status::kOk);
  }
  // A read snapshot or write transaction left open would keep the log from being truncated
  // and this writer out.
  auto raw = RawDatabase::OpenSqlite(source.path);
  // BEGIN IMMEDIATE asks for the write lock at once, so it fails if the returned connection still
  // holds its transaction.
  EXPECT_EQ(raw->Exec("BEGIN IMMEDIATE; INSERT INTO t VALUES ('c'); COMMIT"), RawResult::kOk);
  EXPECT_EQ(raw->Text("PRAGMA wal_checkpoint(TRUNCATE)"), "0");  // 0: not blocked
  // The connection was cleaned up and kept, not closed; closing it would also have let the writer
  // in. The raw connection is not the pool's and is not counted.
  EXPECT_EQ(LiveConnectionCount(), 1);
}

}  // namespace
}  // namespace qirra::db::testing
