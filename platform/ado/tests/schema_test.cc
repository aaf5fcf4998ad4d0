/*
 * Checks that _AdoCreateTextTable makes a table of text columns with an optional unique key, and
 * that a refused call leaves the schema as it was. Tables are created through the ADO call and
 * inspected through a raw database handle: inserts probe the accepted ones, where a constraint
 * result reveals the key, and schema snapshots taken before and after cover the refused ones.
 * Creating a table that already exists answers 1 again.
 */
#include <filesystem>
#include <string>

#include "ado_fixture.h"

namespace qirra::ado::testing {
namespace {

TEST_F(AdoTest, CreatesTheDatabaseFileAndTheTable) {
  dir_.Write("datasources.ini", "[fresh]\ndriver = sqlite\npath = sub/fresh.db\n");
  // Only the directory is made here; fresh.db does not exist until the call below creates it.
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("sub")));
  const char* columns[] = {"A", "B", "C"};
  const char* unique[] = {"A", "B"};
  ASSERT_EQ(_AdoCreateTextTable("fresh", "T", columns, 3, unique, 2), 1);
  EXPECT_EQ(_AdoCreateTextTable("fresh", "T", columns, 3, unique, 2), 1);  // already there

  auto raw = qirra::db::testing::RawDatabase::OpenSqlite(dir_.File("sub/fresh.db"));
  EXPECT_EQ(raw->Text("SELECT group_concat(name || ':' || type, ',') FROM pragma_table_info('T')"),
            "A:TEXT,B:TEXT,C:TEXT");
  // The key is A and B together: '1', '2' a second time is refused although C differs, while '1',
  // '3' repeats A alone and is stored.
  EXPECT_EQ(raw->Exec("INSERT INTO T VALUES ('1', '2', '3')"), RawResult::kOk);
  EXPECT_EQ(raw->Exec("INSERT INTO T VALUES ('1', '2', '4')"), RawResult::kConstraint);
  EXPECT_EQ(raw->Exec("INSERT INTO T VALUES ('1', '3', '3')"), RawResult::kOk);
}

TEST_P(AdoBackendTest, CreatesATableOfTextColumnsUniqueOnTheKeyWithARowId) {
  const char* columns[] = {"A", "B", "C"};
  const char* unique[] = {"A", "B"};
  ASSERT_EQ(_AdoCreateTextTable("perm", "T", columns, 3, unique, 2), 1);
  EXPECT_EQ(_AdoCreateTextTable("perm", "T", columns, 3, unique, 2), 1);  // already there

  auto raw = Raw();
  ASSERT_EQ(raw->Exec("INSERT INTO \"T\" (\"A\", \"B\", \"C\") VALUES ('1', '2', '3')"),
            RawResult::kOk);
  EXPECT_EQ(raw->Exec("INSERT INTO \"T\" (\"A\", \"B\", \"C\") VALUES ('1', '2', '4')"),
            RawResult::kConstraint);
  ASSERT_EQ(raw->Exec("INSERT INTO \"T\" (\"A\", \"B\", \"C\") VALUES ('1', '3', 'x y')"),
            RawResult::kOk);
  // Text stays text, and every row has a row id, in the order the rows came (PostgreSQL
  // does not hand out again the id that the refused row took).
  std::string second = GetParam() == Backend::kSqlite ? "2" : "3";
  // The dump puts the row id first, so 1|1|2|3| is row 1 with A = 1, B = 2 and C = 3. SQLite
  // numbers the next stored row 2, since the refused insert left no row behind.
  EXPECT_EQ(raw->Dump("T"), "1|1|2|3|\n" + second + "|1|3|x y|\n");
  Area area("perm", "T");
  ASSERT_EQ(_AdoIsOpenArea(area), 1);
  _AdoGetRecordset(area, "B = '3'", 1);
  EXPECT_EQ(Field(area, "C"), "x y");
}

TEST_P(AdoBackendTest, CreatesATableWithoutUniqueColumns) {
  const char* columns[] = {"A"};
  ASSERT_EQ(_AdoCreateTextTable("perm", "PLAIN", columns, 1, nullptr, 0), 1);
  // Both inserts must pass for kOk, so two equal rows show that the table has no key.
  EXPECT_EQ(Raw()->Exec("INSERT INTO \"PLAIN\" (\"A\") VALUES ('1'); "
                        "INSERT INTO \"PLAIN\" (\"A\") VALUES ('1')"),
            RawResult::kOk);
}

// The arguments of one call that must answer 0. The vectors supply both the arrays and their
// counts, and may hold null names.
struct BadTableCase {
  const char* label;
  const char* dsn;
  const char* table;
  std::vector<const char*> columns;
  std::vector<const char*> unique;
};

// A and a count as one column given twice, since column names match in any case.
const BadTableCase kBadTables[] = {
    {"unknown data source", "unknown", "T", {"A"}, {}},
    {"table not an identifier", "perm", "T; DROP TABLE FUN_PERMISSIONS", {"A"}, {}},
    {"table with a quote", "perm", "T\"", {"A"}, {}},
    {"table starting with a digit", "perm", "1T", {"A"}, {}},
    {"empty table name", "perm", "", {"A"}, {}},
    {"null table name", "perm", nullptr, {"A"}, {}},
    {"no columns", "perm", "T", {}, {}},
    {"column not an identifier", "perm", "T", {"A", "B C"}, {}},
    {"null column", "perm", "T", {"A", nullptr}, {}},
    {"column twice", "perm", "T", {"A", "a"}, {}},
    {"unique column not among the columns", "perm", "T", {"A"}, {"B"}},
    {"unique column not an identifier", "perm", "T", {"A"}, {"A)"}},
};

TEST_P(AdoBackendTest, RefusesTablesWithBadNames) {
  auto raw = Raw();
  std::string schema = raw->SchemaSnapshot();
  for (const BadTableCase& c : kBadTables) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(
        _AdoCreateTextTable(c.dsn, c.table, c.columns.data(), static_cast<int>(c.columns.size()),
                            c.unique.data(), static_cast<int>(c.unique.size())),
        0);
  }
  // A vector cannot give a count that disagrees with its array, so these are passed by hand: a
  // negative column count, then a null array with a count of 1, first for the columns and then for
  // the key.
  const char* columns[] = {"A"};
  EXPECT_EQ(_AdoCreateTextTable("perm", "T", columns, -1, nullptr, 0), 0);
  EXPECT_EQ(_AdoCreateTextTable("perm", "T", nullptr, 1, nullptr, 0), 0);
  EXPECT_EQ(_AdoCreateTextTable("perm", "T", columns, 1, nullptr, 1), 0);
  EXPECT_EQ(raw->SchemaSnapshot(), schema);
}

TEST_P(AdoBackendTest, ATableOnAReadOnlyDataSourceIsNotCreated) {
  auto raw = Raw();
  std::string schema = raw->SchemaSnapshot();
  const char* columns[] = {"A"};
  EXPECT_EQ(_AdoCreateTextTable("perm_ro", "T", columns, 1, nullptr, 0), 0);
  // Answering 0 is not enough: nothing half made may stay behind.
  EXPECT_EQ(raw->SchemaSnapshot(), schema);
}

}  // namespace
}  // namespace qirra::ado::testing
