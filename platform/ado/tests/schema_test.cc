#include <sys/stat.h>

#include <string>

#include "ado_fixture.h"

namespace qirra::ado::testing {
namespace {

TEST_F(AdoTest, CreatesTheDatabaseFileAndTheTable) {
  dir_.Write("datasources.ini", "[fresh]\ndriver = sqlite\npath = sub/fresh.db\n");
  ASSERT_EQ(mkdir(dir_.File("sub").c_str(), 0700), 0);
  const char* columns[] = {"A", "B", "C"};
  const char* unique[] = {"A", "B"};
  ASSERT_EQ(_AdoCreateTextTable("fresh", "T", columns, 3, unique, 2), 1);
  EXPECT_EQ(_AdoCreateTextTable("fresh", "T", columns, 3, unique, 2), 1);  // already there

  RawDatabase raw(dir_.File("sub/fresh.db"));
  EXPECT_EQ(raw.Text("SELECT group_concat(name || ':' || type, ',') FROM pragma_table_info('T')"),
            "A:TEXT,B:TEXT,C:TEXT");
  EXPECT_EQ(raw.Exec("INSERT INTO T VALUES ('1', '2', '3')"), SQLITE_OK);
  EXPECT_EQ(raw.Exec("INSERT INTO T VALUES ('1', '2', '4')"), SQLITE_CONSTRAINT);
  EXPECT_EQ(raw.Exec("INSERT INTO T VALUES ('1', '3', '3')"), SQLITE_OK);
}

TEST_F(AdoTest, CreatesATableWithoutUniqueColumns) {
  const char* columns[] = {"A"};
  ASSERT_EQ(_AdoCreateTextTable("perm", "PLAIN", columns, 1, nullptr, 0), 1);
  RawDatabase raw(DatabasePath());
  EXPECT_EQ(raw.Exec("INSERT INTO PLAIN VALUES ('1'); INSERT INTO PLAIN VALUES ('1')"), SQLITE_OK);
}

struct BadTableCase {
  const char* label;
  const char* dsn;
  const char* table;
  std::vector<const char*> columns;
  std::vector<const char*> unique;
};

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

TEST_F(AdoTest, RefusesTablesWithBadNames) {
  RawDatabase raw(DatabasePath());
  std::string schema = raw.Text("SELECT group_concat(sql, ';') FROM sqlite_schema");
  for (const BadTableCase& c : kBadTables) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(
        _AdoCreateTextTable(c.dsn, c.table, c.columns.data(), static_cast<int>(c.columns.size()),
                            c.unique.data(), static_cast<int>(c.unique.size())),
        0);
  }
  const char* columns[] = {"A"};
  EXPECT_EQ(_AdoCreateTextTable("perm", "T", columns, -1, nullptr, 0), 0);
  EXPECT_EQ(_AdoCreateTextTable("perm", "T", nullptr, 1, nullptr, 0), 0);
  EXPECT_EQ(_AdoCreateTextTable("perm", "T", columns, 1, nullptr, 1), 0);
  EXPECT_EQ(raw.Text("SELECT group_concat(sql, ';') FROM sqlite_schema"), schema);
}

TEST_F(AdoTest, ATableOnAReadOnlyDataSourceIsNotCreated) {
  const char* columns[] = {"A"};
  EXPECT_EQ(_AdoCreateTextTable("perm_ro", "T", columns, 1, nullptr, 0), 0);
  RawDatabase raw(DatabasePath());
  EXPECT_EQ(raw.Text("SELECT count(*) FROM sqlite_schema WHERE name = 'T'"), "0");
}

}  // namespace
}  // namespace qirra::ado::testing
