// The contract of Connection and Statement, on every backend.
#include <memory>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "test_backend.h"

namespace qirra::db::testing {
namespace {

// Each test starts with its own store, a table t and one open lease on the backend under test.
class ConnectionTest : public DbTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    // The store comes first because the registry section is taken from it. A skip or a failed
    // ASSERT leaves SetUp at once, and GoogleTest then leaves out the test body but still runs
    // TearDown.
    store_ = std::make_unique<BackendStore>(GetParam(), dir_.path());
    if (store_->skipped()) GTEST_SKIP() << store_->problem();
    ASSERT_EQ(store_->problem(), "");
    WriteRegistry("[perm]\n" + store_->Section());
    source_ = FindDataSource("perm").value_or(DataSource{});
    credentials_ = CredentialsFor(source_).value_or(Credentials());
    lease_ = Acquire(source_, credentials_, OpenMode::kCreate);
    ASSERT_TRUE(lease_);
    // Name is UNIQUE for the constraint tests, the doubled quote makes a column called Odd "Col,
    // and BIGINT leaves room for 64-bit values.
    ASSERT_EQ(lease_->Exec("CREATE TABLE t (\"Name\" TEXT UNIQUE, \"Odd \"\"Col\" TEXT, n BIGINT)"),
              Status::kOk);
  }
  void TearDown() override {
    // The lease has to go first: the base class drops idle connections and then expects none to be
    // live.
    lease_.reset();
    DbTest::TearDown();
  }

  // Runs `sql` with text parameters; the status of its first Step.
  Status Run(std::string_view sql, const std::vector<std::string>& values) {
    Statement* statement = lease_->Prepare(sql);
    if (statement == nullptr) return lease_->LastStatus();
    // The same text may give back a statement that has run before, so it is reset before binding,
    // and again after the step so that it is not left in the middle of a result.
    statement->Reset();
    // SQL parameters count from 1, so values[0] goes to parameter 1.
    for (std::size_t i = 0; i < values.size(); ++i)
      statement->BindText(static_cast<int>(i + 1), values[i]);
    Status status = statement->Step();
    statement->Reset();
    return status;
  }

  // Members are destroyed in reverse order, so lease_ goes before the store that it was opened on.
  std::unique_ptr<BackendStore> store_;
  DataSource source_;
  Credentials credentials_;
  Lease lease_;
};

// The same text must give the same pointer, and a text that differs in one character another one.
TEST_P(ConnectionTest, PreparesEachTextOnce) {
  Statement* first = lease_->Prepare("SELECT \"Name\" FROM t WHERE n = ?");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lease_->Prepare("SELECT \"Name\" FROM t WHERE n = ?"), first);
  EXPECT_NE(lease_->Prepare("SELECT \"Name\" FROM t WHERE n > ?"), first);
  EXPECT_EQ(lease_->driver(),
            GetParam() == Backend::kSqlite ? Driver::kSqlite : Driver::kPostgresql);
}

TEST_P(ConnectionTest, RefusesWhatCannotBePrepared) {
  EXPECT_EQ(lease_->Prepare("SELECT * FROM missing"), nullptr);
  EXPECT_EQ(lease_->LastStatus(), Status::kNoTable);
  EXPECT_EQ(lease_->Prepare("SELECT nothere FROM t"), nullptr);
  // An unknown column is reported with the same status as an unknown table.
  EXPECT_EQ(lease_->LastStatus(), Status::kNoTable);
  EXPECT_EQ(lease_->Prepare("SELEKT 1"), nullptr);
  EXPECT_EQ(lease_->LastStatus(), Status::kError);
  // A second statement in the text would never run, so the text is refused.
  EXPECT_EQ(lease_->Prepare("SELECT 1; DROP TABLE t"), nullptr);
  // Texts without any statement give a null pointer too, not a statement that does nothing.
  EXPECT_EQ(lease_->Prepare(""), nullptr);
  EXPECT_EQ(lease_->Prepare("  \n"), nullptr);
  // After all these refusals the connection still answers, and t still has its three columns, so
  // the DROP TABLE did not run.
  EXPECT_EQ(lease_->TableColumns("t").size(), 3u);
  EXPECT_FALSE(lease_->Broken());
}

TEST_P(ConnectionTest, BindsAndReadsValues) {
  // The number is bound as text and has to arrive in the BIGINT column as 42.
  ASSERT_EQ(Run("INSERT INTO t (\"Name\", n) VALUES (?, ?)", {"", "42"}), Status::kDone);
  ASSERT_EQ(Run("INSERT INTO t (\"Name\", n) VALUES (?, NULL)", {"\x95\x5c quote ' end"}),
            Status::kDone);
  Statement* insert = lease_->Prepare("INSERT INTO t (\"Name\", n) VALUES (?, ?)");
  insert->BindText(1, "-7");
  // This is -(2^53 + 1), which a double cannot hold: a detour through one would give back
  // -9007199254740992.
  insert->BindInt(2, -9007199254740993);
  ASSERT_EQ(insert->Step(), Status::kDone);
  insert->Reset();

  // The order is the empty name, then "-7", then the name that starts with a byte above the ASCII
  // range, so the rows are expected in that order.
  Statement* select = lease_->Prepare("SELECT \"Name\", n FROM t ORDER BY \"Name\"");
  select->Reset();
  ASSERT_EQ(select->Step(), Status::kRow);
  EXPECT_FALSE(select->ColumnIsNull(0));  // an empty text is bound as text, not NULL
  EXPECT_EQ(select->ColumnText(0), "");
  EXPECT_EQ(select->ColumnInt(1), 42);
  ASSERT_EQ(select->Step(), Status::kRow);
  EXPECT_EQ(select->ColumnText(0), "-7");
  // Reading a text column as an integer converts its digits.
  EXPECT_EQ(select->ColumnInt(0), -7);
  EXPECT_EQ(select->ColumnInt(1), -9007199254740993);
  ASSERT_EQ(select->Step(), Status::kRow);
  EXPECT_EQ(select->ColumnText(0), "\x95\x5c quote ' end");
  // A NULL reads as an empty text and as 0, so only ColumnIsNull tells it from a real empty text
  // or zero.
  EXPECT_TRUE(select->ColumnIsNull(1));
  EXPECT_EQ(select->ColumnText(1), "");
  EXPECT_EQ(select->ColumnInt(1), 0);
  EXPECT_EQ(select->Step(), Status::kDone);
  select->Reset();
}

TEST_P(ConnectionTest, AResetStatementRunsAgainWithNewValues) {
  ASSERT_EQ(Run("INSERT INTO t (\"Name\", n) VALUES (?, 1), (?, 2)", {"a", "b"}), Status::kDone);
  Statement* select = lease_->Prepare("SELECT \"Name\" FROM t WHERE n >= ? ORDER BY n");
  // With n being 1 for a and 2 for b, the three rounds give "ab", "b" and nothing; a value kept
  // from the round before would show in the names.
  for (int from : {1, 2, 3}) {
    SCOPED_TRACE(from);
    select->Reset();
    select->BindInt(1, from);
    std::string names;
    Status status;
    while ((status = select->Step()) == Status::kRow) names += select->ColumnText(0);
    EXPECT_EQ(status, Status::kDone);
    // For from = 3 this is substr(2), which is the empty string; a start beyond the length of "ab"
    // would throw, hence the cap at 2.
    EXPECT_EQ(names, std::string("ab").substr(static_cast<std::size_t>(std::min(from - 1, 2))));
  }
  select->Reset();
}

// The first text is overwritten and then destroyed, and the second is a temporary that ends with
// its own line, both before Step, so the row is right only if BindText copied them.
TEST_P(ConnectionTest, BoundTextsAreTheStatementsOwnCopies) {
  Statement* insert = lease_->Prepare("INSERT INTO t (\"Name\", \"Odd \"\"Col\") VALUES (?, ?)");
  ASSERT_NE(insert, nullptr);
  insert->Reset();
  {
    std::string name = "a name longer than any short-string buffer";
    insert->BindText(1, name);
    insert->BindText(2, std::string("second"));
    name.assign(name.size(), 'x');  // the caller's text changes before the step
  }
  ASSERT_EQ(insert->Step(), Status::kDone);
  // Binding one parameter again leaves the other as it was bound.
  insert->Reset();
  // Parameter 1 is bound twice before the step and the later value wins, so the row is "c" with
  // "third".
  insert->BindText(1, "b");
  insert->BindText(2, "third");
  insert->BindText(1, "c");
  ASSERT_EQ(insert->Step(), Status::kDone);
  insert->Reset();

  Statement* select = lease_->Prepare("SELECT \"Name\", \"Odd \"\"Col\" FROM t ORDER BY 1");
  ASSERT_NE(select, nullptr);
  select->Reset();
  ASSERT_EQ(select->Step(), Status::kRow);
  EXPECT_EQ(select->ColumnText(0), "a name longer than any short-string buffer");
  EXPECT_EQ(select->ColumnText(1), "second");
  ASSERT_EQ(select->Step(), Status::kRow);
  EXPECT_EQ(select->ColumnText(0), "c");
  EXPECT_EQ(select->ColumnText(1), "third");
  EXPECT_EQ(select->Step(), Status::kDone);
  select->Reset();
}

TEST_P(ConnectionTest, ABindFailureIsReportedByStep) {
  Statement* insert = lease_->Prepare("INSERT INTO t (\"Name\") VALUES (?)");
  insert->Reset();
  // The statement has a single parameter, so index 5 does not exist. The failure is held until
  // Step, and the Reset after it clears it, so the same statement then runs.
  insert->BindText(5, "out of range");
  EXPECT_EQ(insert->Step(), Status::kError);
  insert->Reset();
  insert->BindText(1, "fine");
  EXPECT_EQ(insert->Step(), Status::kDone);
  insert->Reset();
}

TEST_P(ConnectionTest, TranslatesAConstraintFailure) {
  ASSERT_EQ(Run("INSERT INTO t (\"Name\") VALUES (?)", {"a"}), Status::kDone);
  EXPECT_EQ(Run("INSERT INTO t (\"Name\") VALUES (?)", {"a"}), Status::kConstraint);
  // Run has already reset the statement by now, and the connection still remembers the failure.
  EXPECT_EQ(lease_->LastStatus(), Status::kConstraint);
  EXPECT_FALSE(lease_->Broken());
  EXPECT_EQ(Run("INSERT INTO t (\"Name\") VALUES (?)", {"b"}), Status::kDone);
}

TEST_P(ConnectionTest, ListsColumnsAsTheTableSpellsThem) {
  // The names come back unquoted, in the order of the table's definition, with the doubled quote
  // of the SQL text as a single one.
  EXPECT_EQ(lease_->TableColumns("t"), (std::vector<std::string>{"Name", "Odd \"Col", "n"}));
  EXPECT_TRUE(lease_->TableColumns("missing").empty());
  // The name is bound, never pasted: a quote in it names a table of that name.
  ASSERT_EQ(lease_->Exec("CREATE TABLE \"we'ird\"\"\" (x TEXT)"), Status::kOk);
  EXPECT_EQ(lease_->TableColumns("we'ird\""), std::vector<std::string>{"x"});
  // Each of these is merely the name of a table that does not exist, so the list is empty and no
  // error is left on the connection.
  EXPECT_TRUE(lease_->TableColumns("t') UNION SELECT 'x").empty());
  EXPECT_TRUE(lease_->TableColumns("t\" --").empty());
  EXPECT_FALSE(lease_->Broken());
}

TEST_P(ConnectionTest, ATableMadeWithTheRowIdDefinitionHasARowId) {
  std::string definition = lease_->RowIdColumnDefinition();
  std::string sql = "CREATE TABLE r (";
  // An empty definition means that the table needs no column of its own for row ids.
  if (!definition.empty()) sql += definition + ", ";
  ASSERT_EQ(lease_->Exec(sql + "\"A\" TEXT)"), Status::kOk);
  std::vector<std::string> columns = lease_->TableColumns("r");
  // The row id column must not be listed among the table's columns, even where the definition
  // added one.
  EXPECT_EQ(columns, std::vector<std::string>{"A"});
  std::string rowId = lease_->RowIdColumn("r", columns);
  ASSERT_FALSE(rowId.empty());

  // Row ids follow the order rows were added and name one row each.
  ASSERT_EQ(Run("INSERT INTO r (\"A\") VALUES (?), (?), (?)", {"x", "y", "z"}), Status::kDone);
  Statement* byId = lease_->Prepare("SELECT " + rowId + ", \"A\" FROM r WHERE " + rowId +
                                    " > ? ORDER BY " + rowId);
  byId->Reset();
  // The ids have to start above 0 for this condition to let all three rows through.
  byId->BindInt(1, 0);
  std::vector<std::int64_t> ids;
  std::string values;
  while (byId->Step() == Status::kRow) {
    ids.push_back(byId->ColumnInt(0));
    values += byId->ColumnText(1);
  }
  byId->Reset();
  EXPECT_EQ(values, "xyz");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
}

TEST_P(ConnectionTest, TransactionsCommitAndRollBack) {
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  ASSERT_EQ(Run("INSERT INTO t (\"Name\") VALUES (?)", {"kept"}), Status::kDone);
  ASSERT_EQ(lease_->Commit(), Status::kOk);
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  ASSERT_EQ(Run("INSERT INTO t (\"Name\") VALUES (?)", {"undone"}), Status::kDone);
  ASSERT_EQ(lease_->Rollback(), Status::kOk);
  EXPECT_EQ(lease_->Rollback(), Status::kOk);  // nothing left to roll back
  EXPECT_NE(lease_->Commit(), Status::kOk);    // nor to commit

  // A second connection looks at the table, so it sees what was really committed and not the state
  // of the lease.
  std::unique_ptr<RawDatabase> raw = RawDatabase::Open(*store_);
  EXPECT_EQ(raw->Rows("SELECT \"Name\" FROM t"), "kept|\n");
}

TEST_P(ConnectionTest, AFailedStatementInATransactionIsNeverReportedCommitted) {
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  ASSERT_EQ(Run("INSERT INTO t (\"Name\") VALUES (?)", {"a"}), Status::kDone);
  ASSERT_EQ(Run("INSERT INTO t (\"Name\") VALUES (?)", {"a"}), Status::kConstraint);
  // SQLite undoes the failed statement alone and commits the rest; PostgreSQL lets the
  // transaction do nothing more, and a commit that rolls back must not answer kOk.
  bool sqlite = GetParam() == Backend::kSqlite;
  Status commit = lease_->Commit();
  EXPECT_EQ(commit, sqlite ? Status::kOk : Status::kError) << StatusName(commit);
  // A refused commit is followed by a rollback, so that the Begin below starts from the same state
  // on both backends.
  if (commit != Status::kOk) lease_->Rollback();
  std::unique_ptr<RawDatabase> raw = RawDatabase::Open(*store_);
  // On PostgreSQL the first insert is lost together with the failed one, so the table is empty.
  EXPECT_EQ(raw->Rows("SELECT \"Name\" FROM t"), sqlite ? "a|\n" : "");
  EXPECT_EQ(lease_->Begin(true), Status::kOk);  // no transaction was left open
  EXPECT_EQ(lease_->Rollback(), Status::kOk);
}

TEST_P(ConnectionTest, ARecycledConnectionHasNoOpenTransaction) {
  // Kept only to compare addresses later; it is not used to reach the connection after the lease
  // is given back.
  Connection* connection = lease_.get();
  ASSERT_EQ(lease_->Begin(true), Status::kOk);
  ASSERT_EQ(Run("INSERT INTO t (\"Name\") VALUES (?)", {"left open"}), Status::kDone);
  Statement* select = lease_->Prepare("SELECT \"Name\" FROM t");
  select->Reset();
  ASSERT_EQ(select->Step(), Status::kRow);  // and left stepping
  // The lease is given back with a transaction open and a SELECT halfway through its rows.
  lease_.reset();

  lease_ = Acquire(source_, credentials_);
  ASSERT_EQ(lease_.get(), connection);  // the same connection, made ready again
  std::unique_ptr<RawDatabase> raw = RawDatabase::Open(*store_);
  // The insert that was never committed has been undone, and the Begin below shows that no
  // transaction is still open.
  EXPECT_EQ(raw->Text("SELECT count(*) FROM t"), "0");
  EXPECT_EQ(lease_->Begin(true), Status::kOk);
  EXPECT_EQ(lease_->Commit(), Status::kOk);
}

// Makes one copy of every TEST_P above for each backend in kAllBackends.
INSTANTIATE_TEST_SUITE_P(Backends, ConnectionTest, ::testing::ValuesIn(kAllBackends), BackendName);

}  // namespace
}  // namespace qirra::db::testing
