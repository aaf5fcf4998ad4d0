/*
 * Checks how a named section of datasources.ini becomes a DataSource. A test writes the registry
 * into its temporary directory, then asks FindDataSource for the parsed section and, where the
 * reason matters, DataSourceProblem for the text that explains a refusal. One table covers the
 * keys and their accepted values; the tests after it cover path encoding, name matching, duplicate
 * sections, a missing file, and how a lookup notices that the file or the config directory has
 * changed. Each lookup works on what is on disk at that moment, so the order of writing and
 * looking up matters within a test.
 */
#include <optional>
#include <string>

#include "db_fixture.h"
#include "file_state.h"

namespace qirra::db::testing {
namespace {

class RegistryTest : public DbTest {};

// One row: the section's text and the fields expected from it. Rows are filled by position, so a
// row that sets a late field repeats the defaults before it. The defaults after kind are what a
// section gets when it leaves the key out. A row with valid false ends there, since its other
// fields are not compared.
struct SectionCase {
  const char* label;
  const char* body;  // the lines of the section [ds]
  bool valid;
  Driver driver = Driver::kSqlite;
  // Valid rows give this themselves: where the section sets no kind, 1 is expected for sqlite and
  // 2 for postgresql.
  int kind = 0;
  // Compared for sqlite rows only.
  const char* path = "";  // below the test directory unless absolute
  bool readOnly = false;
  bool notifyChanges = false;
  int idleTimeoutSeconds = DataSource::kDefaultIdleTimeoutSeconds;
  bool transactionPooler = false;
  const char* listenConninfo = "";
};

// The conninfo rows turn on where a quoted value ends. In application_name='it\'s password=x' the
// escaped quote does not close the value, so password=x is plain data and the section is valid; in
// application_name='it\'s' password=x the value has closed and password is a keyword, which is
// refused. In a URI, %70 decodes to p, so %70assword is the password parameter as well, while %7
// lacks its second hex digit. For idle_timeout, 0 is accepted as never, and both -1 and 2000001
// are out of range.
const SectionCase kSectionCases[] = {
    {"sqlite", "driver = sqlite\npath = perm.db", true, Driver::kSqlite, 1, "perm.db"},
    {"driver in any case", "driver = SQLite\npath = perm.db", true, Driver::kSqlite, 1, "perm.db"},
    {"path in a subfolder", "driver=sqlite\npath=data/p.db", true, Driver::kSqlite, 1, "data/p.db"},
    {"absolute path", "driver=sqlite\npath=/var/lib/p.db", true, Driver::kSqlite, 1,
     "/var/lib/p.db"},
    {"kind configured", "driver=sqlite\npath=p.db\nkind=3", true, Driver::kSqlite, 3, "p.db"},
    {"empty kind is the default", "driver=sqlite\npath=p.db\nkind=", true, Driver::kSqlite, 1,
     "p.db"},
    {"kind with trailing text", "driver=sqlite\npath=p.db\nkind=3x", false},
    {"kind not a number", "driver=sqlite\npath=p.db\nkind=three", false},
    {"read only", "driver=sqlite\npath=p.db\nread_only=Yes", true, Driver::kSqlite, 1, "p.db",
     true},
    {"read only not understood", "driver=sqlite\npath=p.db\nread_only=maybe", false},
    {"unknown driver", "driver=mysql\npath=p.db", false},
    {"no driver", "path=p.db", false},
    {"sqlite without path", "driver=sqlite", false},
    {"sqlite with empty path", "driver=sqlite\npath=", false},
    {"postgresql", "driver=PostgreSQL\nconninfo=host=127.0.0.1 port=5432 dbname=perm", true,
     Driver::kPostgresql, 2},
    {"postgresql kind", "driver=postgresql\nconninfo=dbname=perm\nkind=3", true,
     Driver::kPostgresql, 3},
    {"postgresql empty conninfo", "driver=postgresql", true, Driver::kPostgresql, 2},
    {"change signal", "driver=postgresql\nchanges = Notify", true, Driver::kPostgresql, 2, "",
     false, true},
    {"no change signal", "driver=postgresql\nchanges = none", true, Driver::kPostgresql, 2},
    {"change signal not understood", "driver=postgresql\nchanges = poll", false},
    {"idle timeout", "driver=postgresql\nidle_timeout = 5", true, Driver::kPostgresql, 2, "", false,
     false, 5},
    {"idle timeout never", "driver=postgresql\nidle_timeout = 0", true, Driver::kPostgresql, 2, "",
     false, false, 0},
    {"idle timeout negative", "driver=postgresql\nidle_timeout = -1", false},
    {"idle timeout not a number", "driver=postgresql\nidle_timeout = 1m", false},
    {"idle timeout too long", "driver=postgresql\nidle_timeout = 2000001", false},
    {"transaction pooler", "driver=postgresql\npooler = Transaction", true, Driver::kPostgresql, 2,
     "", false, false, DataSource::kDefaultIdleTimeoutSeconds, true},
    {"no pooler", "driver=postgresql\npooler = none", true, Driver::kPostgresql, 2},
    {"pooler not understood", "driver=postgresql\npooler = session", false},
    {"change signal through the pooler, listening directly",
     "driver=postgresql\npooler=transaction\nchanges=notify\nlisten_conninfo=port=5432", true,
     Driver::kPostgresql, 2, "", false, true, DataSource::kDefaultIdleTimeoutSeconds, true,
     "port=5432"},
    {"change signal through the pooler alone",
     "driver=postgresql\npooler=transaction\nchanges=notify", false},
    {"listen conninfo with a password", "driver=postgresql\nlisten_conninfo=host=h password=x",
     false},
    {"password keyword", "driver=postgresql\nconninfo=host=h password=secret", false},
    {"password keyword in capitals", "driver=postgresql\nconninfo=host=h PASSWORD = 'a b'", false},
    {"sslpassword keyword", "driver=postgresql\nconninfo=host=h sslpassword=x", false},
    {"password inside a quoted value",
     "driver=postgresql\nconninfo=application_name='password=x' host=h", true, Driver::kPostgresql,
     2},
    {"escaped quote inside a value",
     "driver=postgresql\nconninfo=application_name='it\\'s password=x' host=h", true,
     Driver::kPostgresql, 2},
    {"password after an escaped quote",
     "driver=postgresql\nconninfo=application_name='it\\'s' password=x", false},
    {"unterminated quote", "driver=postgresql\nconninfo=host='h dbname=x", false},
    {"keyword without value", "driver=postgresql\nconninfo=host", false},
    {"uri", "driver=postgresql\nconninfo=postgresql://zandrik@127.0.0.1:5432/perm", true,
     Driver::kPostgresql, 2},
    {"uri with password", "driver=postgresql\nconninfo=postgresql://zandrik:pw@127.0.0.1/perm",
     false},
    {"uri with password parameter",
     "driver=postgresql\nconninfo=postgres://127.0.0.1/perm?sslmode=require&password=pw", false},
    {"uri with encoded password parameter",
     "driver=postgresql\nconninfo=postgresql://127.0.0.1/perm?%70assword=pw", false},
    {"uri with a bad escape", "driver=postgresql\nconninfo=postgresql://h/perm?%7", false},
};

TEST_F(RegistryTest, ReadsEachKindOfSection) {
  for (const SectionCase& c : kSectionCases) {
    SCOPED_TRACE(c.label);
    // A valid section stands in front, so a lookup that took the first section regardless of its
    // name would fail the name check.
    WriteRegistry(std::string("[other]\ndriver=sqlite\npath=o.db\n[ds]\n") + c.body + "\n");
    std::optional<DataSource> source = FindDataSource("ds");
    // Asserted because the fields are read through source below; a mismatch ends the test, and
    // later rows do not run.
    ASSERT_EQ(source.has_value(), c.valid);
    // The two functions must agree: the problem text is empty exactly when the section is usable.
    EXPECT_EQ(DataSourceProblem("ds").empty(), c.valid) << DataSourceProblem("ds");
    if (!c.valid) continue;
    EXPECT_EQ(source->name, "ds");
    EXPECT_EQ(source->driver, c.driver);
    EXPECT_EQ(source->kind, c.kind);
    EXPECT_EQ(source->readOnly, c.readOnly);
    EXPECT_EQ(source->notifyChanges, c.notifyChanges);
    EXPECT_EQ(source->idleTimeoutSeconds, c.idleTimeoutSeconds);
    EXPECT_EQ(source->transactionPooler, c.transactionPooler);
    EXPECT_EQ(source->listenConninfo, c.listenConninfo);
    if (c.driver == Driver::kSqlite) {
      // A relative path is resolved against the registry's directory: data/p.db lies below the
      // test directory, while /var/lib/p.db stays as written.
      std::string expected = c.path[0] == '/' ? c.path : dir_.File(c.path);
      EXPECT_EQ(source->path, expected);
    }
  }
}

// Each body has one defect, and the text must name the key at fault, so that whoever edits the
// registry knows which entry to correct.
TEST_F(RegistryTest, SaysWhyASectionIsUnusable) {
  struct Case {
    const char* body;
    const char* says;
  } cases[] = {
      {"driver=mysql", "driver"},
      {"path=p.db", "driver"},
      {"driver=sqlite\npath=p.db\nkind=3x", "kind"},
      {"driver=sqlite\npath=p.db\nread_only=maybe", "read_only"},
      {"driver=sqlite", "path"},
      {"driver=postgresql\nchanges=poll", "changes"},
      {"driver=postgresql\nconninfo=host=h password=secret", "conninfo holds a password"},
      {"driver=postgresql\nconninfo=postgresql://u:secret@h/perm", "conninfo holds a password"},
      {"driver=postgresql\nconninfo=host='h", "conninfo cannot be read"},
      {"driver=postgresql\npooler=session", "pooler is neither transaction nor none"},
      {"driver=postgresql\npooler=transaction\nchanges=notify",
       "changes = notify cannot listen through a transaction pooler"},
      {"driver=postgresql\nlisten_conninfo=host=h password=x", "listen_conninfo holds a password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    WriteRegistry(std::string("[ds]\n") + c.body + "\n");
    std::string problem = DataSourceProblem("ds");
    // Only a part of the text is matched, which leaves the rest of the wording free to change.
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    // Matters for the two rows whose conninfo contains the word as its password, once as a keyword
    // and once inside a URI.
    EXPECT_EQ(problem.find("secret"), std::string::npos) << "the password is never repeated";
  }
  WriteRegistry("[ds]\ndriver=sqlite\npath=p.db\n");
  EXPECT_EQ(DataSourceProblem("ds"), "");
  // An unknown name gives the same empty text as a usable section, so only FindDataSource tells
  // these two apart.
  EXPECT_EQ(DataSourceProblem("unknown"), "");
}

// 报表 in code page 936 (B1 A8 B1 ED) and in UTF-8.
TEST_F(RegistryTest, APathIsCodePage936TextAndOpensAsTheSystemNamesFiles) {
  // B1 cannot begin a UTF-8 sequence, so these bytes can only be read as code page 936 and the
  // UTF-8 flag stays false.
  WriteRegistry("[ds]\ndriver=sqlite\npath=\xB1\xA8\xB1\xED/p.db\n");
  std::optional<DataSource> source = FindDataSource("ds");
  ASSERT_TRUE(source);
  EXPECT_FALSE(source->pathInUtf8);
#ifdef _WIN32
  EXPECT_EQ(source->path, dir_.File("\xB1\xA8\xB1\xED/p.db")) << "the platform's own path text";
#else
  // The two characters take four bytes in the registry and six here: the path is converted before
  // it is joined to the directory.
  EXPECT_EQ(source->path, dir_.File("\xE6\x8A\xA5\xE8\xA1\xA8/p.db")) << "UTF-8 file names";
  // What setup wrote before: UTF-8, taken as it stands and flagged.
  WriteRegistry("[ds]\ndriver=sqlite\npath=\xE6\x8A\xA5\xE8\xA1\xA8/p.db\n");
  // These six bytes would also pair up as code page 936 characters (E6 8A, A5 E8, A1 A8), so this
  // holds only if UTF-8 is given precedence over the code page.
  source = FindDataSource("ds");
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->pathInUtf8);
  EXPECT_EQ(source->path, dir_.File("\xE6\x8A\xA5\xE8\xA1\xA8/p.db"));
  // A lead byte without its trail byte is no code page 936 text, nor UTF-8.
  WriteRegistry("[ds]\ndriver=sqlite\npath=p\xB1.db\n");
  // The byte after B1 is the dot, 2E, which is below the range of trail bytes.
  EXPECT_FALSE(FindDataSource("ds"));
  EXPECT_NE(DataSourceProblem("ds").find("path is no code page 936 text"), std::string::npos);
#endif
}

TEST_F(RegistryTest, PostgresqlFieldsAndPasswordFileBesideTheRegistry) {
  // The conninfo value contains equals signs of its own: only the first one on the line separates
  // key from value. The test writes no central.pw, so the lookup gives the file's path without
  // needing the file to exist.
  WriteRegistry(
      "[central]\ndriver = postgresql\nconninfo = host=127.0.0.1 port=5432 dbname=perm\n"
      "login = zandrik\npassword_file = central.pw\n");
  std::optional<DataSource> source = FindDataSource("central");
  ASSERT_TRUE(source);
  EXPECT_EQ(source->conninfo, "host=127.0.0.1 port=5432 dbname=perm");
  EXPECT_EQ(source->login, "zandrik");
  EXPECT_EQ(source->passwordFile, dir_.File("central.pw"));
  EXPECT_TRUE(source->path.empty());
}

TEST_F(RegistryTest, NamesAreMatchedWithoutCaseButNeverTrimmed) {
  // The second section is named by two blanks. If names were trimmed before matching, the empty
  // and blank names below would find it.
  WriteRegistry("[Perm]\ndriver=sqlite\npath=p.db\n[  ]\ndriver=sqlite\npath=blank.db\n");
  std::optional<DataSource> source = FindDataSource("PERM");
  ASSERT_TRUE(source);
  EXPECT_EQ(source->name, "Perm");  // as the registry spells it
  // Besides the blank names, " perm" and "perm " would match if the argument were trimmed, and
  // "per" if a prefix were enough.
  for (const char* name : {"", " ", "   ", " perm", "perm ", "per", "unknown"}) {
    SCOPED_TRACE(std::string("'") + name + "'");
    EXPECT_FALSE(FindDataSource(name));
  }
}

TEST_F(RegistryTest, OnlyTheFirstSectionOfANameCounts) {
  // [A] repeats [a], because names match without case. The pair of [b] sections shows that an
  // unusable section still claims its name.
  WriteRegistry(
      "[a]\ndriver=sqlite\npath=first.db\n[A]\ndriver=sqlite\npath=second.db\n"
      "[b]\ndriver=nothing\n[b]\ndriver=sqlite\npath=b.db\n");
  std::optional<DataSource> a = FindDataSource("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->path, dir_.File("first.db"));
  EXPECT_FALSE(FindDataSource("b"));  // the first [b] is unusable; the second is not looked at
}

// A missing registry is an ordinary state: the path is still reported, and a lookup just finds
// nothing.
TEST_F(RegistryTest, NoRegistryFileNamesNothing) {
  EXPECT_EQ(RegistryPath(), dir_.File("datasources.ini"));
  EXPECT_FALSE(FindDataSource("perm"));
}

// Dates the file `secondsAgo` in the past, so that the INI layer trusts and caches it.
void Age(const std::string& path, int secondsAgo) {
  // A failed assertion in this helper returns from the helper only; the calling test carries on.
  ASSERT_TRUE(zandrik::testing::SetModifiedAgo(path, secondsAgo));
}

TEST_F(RegistryTest, ReReadsTheFileWhenItChanges) {
  std::string path = dir_.Write("datasources.ini", "[perm]\ndriver=sqlite\npath=p.db\nkind=1\n");
  // The three versions are dated 3600, 1800 and 900 seconds back: all old enough to be cached, and
  // each with a modification time of its own.
  Age(path, 3600);
  ASSERT_EQ(FindDataSource("perm")->kind, 1);
  ASSERT_EQ(FindDataSource("perm")->kind, 1);  // from the cache

  // Same size, so only the changed mtime tells the new content apart.
  dir_.Write("datasources.ini", "[perm]\ndriver=sqlite\npath=p.db\nkind=3\n");
  Age(path, 1800);
  EXPECT_EQ(FindDataSource("perm")->kind, 3);

  // A section that is gone from the new text must be gone from the cached result too, not merely
  // joined by the new one.
  dir_.Write("datasources.ini", "[other]\ndriver=sqlite\npath=p.db\n");
  Age(path, 900);
  EXPECT_FALSE(FindDataSource("perm"));
  EXPECT_TRUE(FindDataSource("other"));

  // Removal has to be noticed as well: [other] was found a moment ago, and cached content must not
  // outlive its file.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_FALSE(FindDataSource("other"));
}

// Both directories define [perm] with different paths, so the path found tells which registry was
// read.
TEST_F(RegistryTest, FollowsTheConfigDirectory) {
  zandrik::testing::TempDir other;
  other.Write("datasources.ini", "[perm]\ndriver=sqlite\npath=elsewhere.db\n");
  WriteRegistry("[perm]\ndriver=sqlite\npath=here.db\n");
  EXPECT_EQ(FindDataSource("perm")->path, dir_.File("here.db"));
  // Overrides the directory for the rest of the test. The same lookup must now read the other
  // registry, so the directory cannot be remembered from the first call, and the relative path is
  // resolved against the new directory.
  zandrik::testing::ScopedEnv moved("QIRRA_CONFIG_DIR", other.path().c_str());
  EXPECT_EQ(FindDataSource("perm")->path, other.File("elsewhere.db"));
}

}  // namespace
}  // namespace qirra::db::testing
