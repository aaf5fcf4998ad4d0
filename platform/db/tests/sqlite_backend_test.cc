#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "db_fixture.h"
#include "raw_sqlite.h"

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

  // Runs `sql` with text parameters; the status of its first Step.
  Status Run(std::string_view sql, const std::vector<std::string>& values) {
    Statement* statement = lease_->Prepare(sql);
    if (statement == nullptr) return lease_->LastStatus();
    statement->Reset();
    for (std::size_t i = 0; i < values.size(); ++i)
      statement->BindText(static_cast<int>(i + 1), values[i]);
    Status status = statement->Step();
    statement->Reset();
    return status;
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

TEST_F(SqliteBackendTest, PreparesEachTextOnce) {
  Statement* first = lease_->Prepare("SELECT Name FROM t WHERE n = ?1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lease_->Prepare("SELECT Name FROM t WHERE n = ?1"), first);
  EXPECT_NE(lease_->Prepare("SELECT Name FROM t WHERE n = ?2"), first);
}

TEST_F(SqliteBackendTest, RefusesWhatCannotBePrepared) {
  EXPECT_EQ(lease_->Prepare("SELECT * FROM missing"), nullptr);
  EXPECT_EQ(lease_->LastStatus(), Status::kNoTable);
  EXPECT_EQ(lease_->Prepare("SELECT nothere FROM t"), nullptr);
  EXPECT_EQ(lease_->LastStatus(), Status::kNoTable);
  EXPECT_EQ(lease_->Prepare("SELEKT 1"), nullptr);
  EXPECT_EQ(lease_->LastStatus(), Status::kError);
  // A second statement in the text would never run, so the text is refused.
  EXPECT_EQ(lease_->Prepare("SELECT 1; DROP TABLE t"), nullptr);
  EXPECT_EQ(lease_->Prepare(""), nullptr);
  EXPECT_EQ(lease_->TableColumns("t").size(), 3u);
  EXPECT_FALSE(lease_->Broken());
}

TEST_F(SqliteBackendTest, BindsAndReadsValues) {
  ASSERT_EQ(Run("INSERT INTO t (Name, n) VALUES (?1, ?2)", {"", "42"}), Status::kDone);
  Statement* insert = lease_->Prepare("INSERT INTO t (Name, n) VALUES (?1, ?2)");
  insert->Reset();
  insert->BindText(1, "\x95\x5c quote ' end");
  insert->BindNull(2);
  ASSERT_EQ(insert->Step(), Status::kDone);
  insert->Reset();

  Statement* select = lease_->Prepare("SELECT Name, n FROM t ORDER BY rowid");
  select->Reset();
  ASSERT_EQ(select->Step(), Status::kRow);
  EXPECT_EQ(select->ColumnCount(), 2);
  EXPECT_FALSE(select->ColumnIsNull(0));  // an empty text is bound as text, not NULL
  EXPECT_EQ(select->ColumnText(0), "");
  EXPECT_EQ(select->ColumnInt(1), 42);
  ASSERT_EQ(select->Step(), Status::kRow);
  EXPECT_EQ(select->ColumnText(0), "\x95\x5c quote ' end");
  EXPECT_TRUE(select->ColumnIsNull(1));
  EXPECT_EQ(select->ColumnText(1), "");
  EXPECT_EQ(select->ColumnInt(1), 0);
  EXPECT_EQ(select->Step(), Status::kDone);
  select->Reset();
}

TEST_F(SqliteBackendTest, ABindFailureIsReportedByStep) {
  Statement* insert = lease_->Prepare("INSERT INTO t (Name) VALUES (?1)");
  insert->Reset();
  insert->BindText(5, "out of range");
  EXPECT_EQ(insert->Step(), Status::kError);
  insert->Reset();
  insert->BindText(1, "fine");
  EXPECT_EQ(insert->Step(), Status::kDone);
  insert->Reset();
}

TEST_F(SqliteBackendTest, TranslatesAConstraintFailure) {
  ASSERT_EQ(Run("INSERT INTO t (Name) VALUES (?1)", {"a"}), Status::kDone);
  EXPECT_EQ(Run("INSERT INTO t (Name) VALUES (?1)", {"a"}), Status::kConstraint);
  EXPECT_EQ(lease_->LastStatus(), Status::kConstraint);
  EXPECT_FALSE(lease_->Broken());
}

TEST_F(SqliteBackendTest, ListsColumnsAsTheTableSpellsThem) {
  EXPECT_EQ(lease_->TableColumns("t"), (std::vector<std::string>{"Name", "Odd \"Col", "n"}));
  EXPECT_EQ(lease_->TableColumns("T").size(), 3u);
  EXPECT_TRUE(lease_->TableColumns("missing").empty());
  // The name is bound, never pasted: a quote in it names a table of that name.
  ASSERT_EQ(lease_->Exec("CREATE TABLE \"we'ird\"\"\" (x TEXT)"), Status::kOk);
  EXPECT_EQ(lease_->TableColumns("we'ird\""), std::vector<std::string>{"x"});
  EXPECT_TRUE(lease_->TableColumns("t') UNION SELECT 'x").empty());
}

TEST_F(SqliteBackendTest, ChoosesARowIdNoColumnShadows) {
  EXPECT_EQ(lease_->RowIdColumn({"Name", "n"}), "rowid");
  EXPECT_EQ(lease_->RowIdColumn({"ROWID", "n"}), "_rowid_");
  EXPECT_EQ(lease_->RowIdColumn({"rowid", "_rowid_"}), "oid");
  EXPECT_EQ(lease_->RowIdColumn({"rowid", "_ROWID_", "Oid"}), "");
}

TEST_F(SqliteBackendTest, TransactionsCommitAndRollBack) {
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  ASSERT_EQ(Run("INSERT INTO t (Name) VALUES (?1)", {"kept"}), Status::kDone);
  ASSERT_EQ(lease_->Commit(), Status::kOk);
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  ASSERT_EQ(Run("INSERT INTO t (Name) VALUES (?1)", {"undone"}), Status::kDone);
  ASSERT_EQ(lease_->Rollback(), Status::kOk);
  EXPECT_EQ(lease_->Rollback(), Status::kOk);  // nothing left to roll back

  RawSqlite raw(source_.path);
  EXPECT_EQ(raw.Text("SELECT group_concat(Name) FROM t"), "kept");
}

TEST_F(SqliteBackendTest, AWriteTransactionTakesTheWriteLockAtOnce) {
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  RawSqlite raw(source_.path);
  EXPECT_EQ(raw.Exec("BEGIN IMMEDIATE"), SQLITE_BUSY);
  ASSERT_EQ(lease_->Rollback(), Status::kOk);
  EXPECT_EQ(raw.Exec("BEGIN IMMEDIATE; ROLLBACK"), SQLITE_OK);
}

// Writes to a database that cannot be written fail with kReadOnly and change nothing.
class ReadOnlyTest : public DbTest {
 protected:
  // Makes perm.db with one row, every connection closed and the log folded in.
  void MakeDatabase() {
    path_ = dir_.File("perm.db");
    RawSqlite raw(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_EQ(raw.Exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('before')"), SQLITE_OK);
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
    RawSqlite raw(path_, SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.Text("SELECT group_concat(v) FROM t"), "before");
  }

  std::string path_;
};

TEST_F(ReadOnlyTest, ADataSourceOpenedReadOnly) {
  MakeDatabase();
  ExpectWriteRefused(SqliteSource("perm", "perm.db", "read_only = yes\n"));
}

TEST_F(ReadOnlyTest, AWriteProtectedFile) {
  MakeDatabase();
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  // The superuser writes to a protected file anyway; then only the read-only data source
  // above exercises the failure.
  if (access(path_.c_str(), W_OK) == 0) GTEST_SKIP() << "the file stays writable (superuser)";
  ExpectWriteRefused(SqliteSource());
}

}  // namespace
}  // namespace qirra::db::testing
