#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db_fixture.h"
#include "file_state.h"
#include "qirra/memo.h"
#include "test_backend.h"

namespace qirra::db::testing {
namespace {

class SqliteBackendTest : public DbTest {
 protected:
  void SetUp() override {
    source_ = SqliteSource();
    lease_ = Acquire(source_, Credentials(), OpenMode::kCreate);
    ASSERT_TRUE(lease_);
    ASSERT_EQ(lease_->Exec("CREATE TABLE t (Name TEXT UNIQUE, \"Odd \"\"Col\" TEXT, n INTEGER)"),
              Status::kOk);
  }
  void TearDown() override {
    lease_.reset();
    DbTest::TearDown();
  }

  DataSource source_;
  Lease lease_;
};

TEST_F(SqliteBackendTest, OpensInWalMode) {
  Statement* mode = lease_->Prepare("PRAGMA journal_mode");
  ASSERT_NE(mode, nullptr);
  mode->Reset();
  ASSERT_EQ(mode->Step(), Status::kRow);
  EXPECT_EQ(mode->ColumnText(0), "wal");
  mode->Reset();
  EXPECT_EQ(lease_->driver(), Driver::kSqlite);
}

// The contract that every backend keeps is tested in connection_test.cc; what is SQLite's
// own stands here.

TEST_F(SqliteBackendTest, TableNamesCompareWithoutRegardToCase) {
  EXPECT_EQ(lease_->TableColumns("T"), (std::vector<std::string>{"Name", "Odd \"Col", "n"}));
}

// The connection keeps a table's columns once read; whatever another connection commits to
// the schema is seen at the next question all the same.
TEST_F(SqliteBackendTest, ColumnsKeptAreGivenUpWhenTheSchemaChangesElsewhere) {
  const std::vector<std::string> three{"Name", "Odd \"Col", "n"};
  ASSERT_EQ(lease_->TableColumns("t"), three);
  ASSERT_EQ(lease_->TableColumns("t"), three);
  auto raw = RawDatabase::OpenSqlite(source_.path);
  ASSERT_EQ(raw->Exec("ALTER TABLE t ADD COLUMN later TEXT"), RawResult::kOk);
  EXPECT_EQ(lease_->TableColumns("t"),
            (std::vector<std::string>{"Name", "Odd \"Col", "n", "later"}));

  EXPECT_TRUE(lease_->TableColumns("fresh").empty());
  ASSERT_EQ(raw->Exec("CREATE TABLE fresh (x TEXT)"), RawResult::kOk);
  EXPECT_EQ(lease_->TableColumns("fresh"), std::vector<std::string>{"x"});

  ASSERT_EQ(raw->Exec("DROP TABLE fresh"), RawResult::kOk);
  EXPECT_TRUE(lease_->TableColumns("fresh").empty());
  // Rows written elsewhere are a commit too; the columns are read again, unchanged.
  ASSERT_EQ(raw->Exec("INSERT INTO t (Name) VALUES ('x')"), RawResult::kOk);
  EXPECT_EQ(lease_->TableColumns("t").size(), 4u);
}

TEST_F(SqliteBackendTest, TheCommitMarkMovesWithEveryCommitAndOnlyThen) {
  CommitMark first;
  ASSERT_TRUE(lease_->ReadCommitMark(&first));
  CommitMark again;
  ASSERT_TRUE(lease_->ReadCommitMark(&again));
  EXPECT_EQ(again, first);
  // Reading is no commit.
  ASSERT_FALSE(lease_->TableColumns("t").empty());
  ASSERT_TRUE(lease_->ReadCommitMark(&again));
  EXPECT_EQ(again, first);

  auto raw = RawDatabase::OpenSqlite(source_.path);
  ASSERT_EQ(raw->Exec("INSERT INTO t (Name) VALUES ('other connection')"), RawResult::kOk);
  CommitMark afterOther;
  ASSERT_TRUE(lease_->ReadCommitMark(&afterOther));
  EXPECT_NE(afterOther, first);

  Statement* insert = lease_->Prepare("INSERT INTO t (Name) VALUES (?)");
  ASSERT_NE(insert, nullptr);
  insert->Reset();
  insert->BindText(1, "own");
  ASSERT_EQ(insert->Step(), Status::kDone);
  insert->Reset();
  CommitMark afterOwn;
  ASSERT_TRUE(lease_->ReadCommitMark(&afterOwn));
  EXPECT_NE(afterOwn, afterOther);

  // A checkpoint that restarts the log is no commit, but it changes what the mark is read from.
  ASSERT_EQ(raw->Exec("PRAGMA wal_checkpoint(TRUNCATE)"), RawResult::kOk);
  CommitMark afterCheckpoint;
  if (lease_->ReadCommitMark(&afterCheckpoint)) {
    ASSERT_EQ(raw->Exec("INSERT INTO t (Name) VALUES ('after the restart')"), RawResult::kOk);
    CommitMark restarted;
    ASSERT_TRUE(lease_->ReadCommitMark(&restarted));
    EXPECT_NE(restarted, afterCheckpoint);
    EXPECT_NE(restarted, afterOwn);
  }
}

// What a read gives may be kept only when nothing was committed between the marks around it,
// by this connection or another. The memo switch turns off exactly the memos that it names:
// a read for one of them is never vouched for, a read for any other is as always.
TEST_F(SqliteBackendTest, AReadIsKeptOnlyWhenNothingWasCommittedAroundIt) {
  const char* value = std::getenv("QIRRA_NO_MEMO");
  std::string problem;
  const std::uint32_t named = MemosOffBy(value != nullptr ? value : "", &problem);
  auto raw = RawDatabase::OpenSqlite(source_.path);
  std::size_t i = 0;  // the memo asking; its name makes each row new
  auto insert = [&](const char* who) {
    return "INSERT INTO t (Name) VALUES ('" + std::string(who) + std::string(kMemoNames[i]) + "')";
  };
  struct Case {
    const char* name;
    std::function<void()> between;
    bool keepable;
  };
  const Case cases[] = {
      {"nothing committed", [] {}, true},
      {"a read of its own", [&] { ASSERT_FALSE(lease_->TableColumns("t").empty()); }, true},
      {"another connection's commit",
       [&] { ASSERT_EQ(raw->Exec(insert("other")), RawResult::kOk); }, false},
      {"its own commit", [&] { ASSERT_EQ(lease_->Exec(insert("own")), Status::kOk); }, false},
  };
  for (; i < kMemoNames.size(); ++i) {
    SCOPED_TRACE(kMemoNames[i]);
    const Memo memo = static_cast<Memo>(i);
    const bool off = ((named >> i) & 1u) != 0;
    ASSERT_EQ(MemoOff(memo), off);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      MarkedRead read(*lease_.get(), memo);
      EXPECT_EQ(read.marked(), !off);
      c.between();
      EXPECT_EQ(read.NothingCommittedSinceMark(), c.keepable && !off);
    }
  }
}

TEST_F(SqliteBackendTest, ChoosesARowIdNoColumnShadows) {
  EXPECT_EQ(lease_->RowIdColumn("t", {"Name", "n"}), "rowid");
  EXPECT_EQ(lease_->RowIdColumn("t", {"ROWID", "n"}), "_rowid_");
  EXPECT_EQ(lease_->RowIdColumn("t", {"rowid", "_rowid_"}), "oid");
  EXPECT_EQ(lease_->RowIdColumn("t", {"rowid", "_ROWID_", "Oid"}), "");
}

TEST_F(SqliteBackendTest, AWriteTransactionTakesTheWriteLockAtOnce) {
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  auto raw = RawDatabase::OpenSqlite(source_.path);
  EXPECT_EQ(raw->Exec("BEGIN IMMEDIATE"), RawResult::kBusy);
  ASSERT_EQ(lease_->Rollback(), Status::kOk);
  EXPECT_EQ(raw->Exec("BEGIN IMMEDIATE; ROLLBACK"), RawResult::kOk);
}

// Writes to a database that cannot be written fail with kReadOnly and change nothing.
class ReadOnlyTest : public DbTest {
 protected:
  // Makes perm.db with one row, every connection closed and the log folded in.
  void MakeDatabase() {
    path_ = dir_.File("perm.db");
    auto raw = RawDatabase::OpenSqlite(path_, RawDatabase::SqliteMode::kCreate);
    ASSERT_EQ(raw->Exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('before')"),
              RawResult::kOk);
  }

  void ExpectWriteRefused(const DataSource& source) {
    std::string bytes = zandrik::testing::ReadFile(path_);
    {
      Lease lease = Acquire(source, Credentials());
      ASSERT_TRUE(lease);
      Status begin = lease->Begin(true);
      Status insert = lease->Exec("INSERT INTO t VALUES ('after')");
      EXPECT_TRUE(begin == Status::kReadOnly || insert == Status::kReadOnly)
          << StatusName(begin) << " " << StatusName(insert);
      lease->Rollback();
      EXPECT_FALSE(lease->Broken());
    }
    DropIdleConnections();
    EXPECT_EQ(zandrik::testing::ReadFile(path_), bytes);
    auto raw = RawDatabase::OpenSqlite(path_, RawDatabase::SqliteMode::kReadOnly);
    EXPECT_EQ(raw->Text("SELECT group_concat(v) FROM t"), "before");
  }

  std::string path_;
};

TEST_F(ReadOnlyTest, ADataSourceOpenedReadOnly) {
  MakeDatabase();
  ExpectWriteRefused(SqliteSource("perm", "perm.db", "read_only = yes\n"));
}

TEST_F(ReadOnlyTest, AWriteProtectedFile) {
  MakeDatabase();
  zandrik::testing::WriteProtection protection(path_);
  // Where the protection does not hold, only the read-only data source above exercises the
  // failure.
  if (!protection.gap().empty()) GTEST_SKIP() << protection.gap();
  ExpectWriteRefused(SqliteSource());
}

}  // namespace
}  // namespace qirra::db::testing
