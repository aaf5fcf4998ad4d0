/*
 * Checks how a name in datasources.ini becomes a kind number through _AdoGetDbType and a filled
 * CDbConnection through _AdoGetConnectionInfo, both of which answer 0 on refusal. SourcesTest
 * writes one fixed registry before each test, and the tests that need a password add central.pw
 * beside it. KindChangeTest leaves the registry to each test, which rewrites, replaces or removes
 * it between queries, so that an answer kept from earlier would show as a wrong kind.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "ado_fixture.h"
#include "file_state.h"

namespace qirra::ado::testing {
namespace {

class SourcesTest : public AdoTest {
 protected:
  void SetUp() override {
    AdoTest::SetUp();
    // The section named by 300 n's makes the overlong name a known one, so its refusal cannot be
    // put down to a failed lookup.
    dir_.Write("datasources.ini",
               "[Perm]\ndriver = sqlite\npath = perm.db\n"
               "[open]\ndriver = sqlite\npath = perm.db\nkind = 3\n"
               "[central]\ndriver = postgresql\nconninfo = dbname=perm\nlogin = zandrik\n"
               "password_file = central.pw\n"
               "[nopw]\ndriver = postgresql\nconninfo = dbname=perm\nlogin = zandrik\n"
               "[leaky]\ndriver = postgresql\nconninfo = dbname=perm password=x\n"
               "[" +
                   std::string(300, 'n') + "]\ndriver = sqlite\npath = perm.db\n");
  }

  // Owner-only access comes first because a password file that everyone can read is refused;
  // everyoneReads then opens it up for that very case. A failed ASSERT here leaves only this
  // helper, not the calling test.
  void WritePasswordFile(const std::string& content, bool everyoneReads = false) {
    std::string path = dir_.Write("central.pw", content);
    ASSERT_TRUE(zandrik::testing::MakeOwnerOnly(path));
    if (everyoneReads) {
      ASSERT_TRUE(zandrik::testing::LetEveryoneRead(path));
    }
  }
};

// Names match without regard to case but are not trimmed: "PERM" finds Perm, " Perm" does not. An
// explicit kind wins over the driver's default, so open gives 3 although its driver is sqlite.
TEST_F(SourcesTest, KindsOfDataSources) {
  EXPECT_EQ(_AdoGetDbType("Perm"), 1);  // the default for SQLite
  EXPECT_EQ(_AdoGetDbType("PERM"), 1);
  EXPECT_EQ(_AdoGetDbType("open"), 3);
  EXPECT_EQ(_AdoGetDbType("nopw"), 2);  // the default for PostgreSQL
  EXPECT_EQ(_AdoGetDbType("unknown"), 0);
  EXPECT_EQ(_AdoGetDbType("   "), 0);
  EXPECT_EQ(_AdoGetDbType(" Perm"), 0);
  EXPECT_EQ(_AdoGetDbType(""), 0);
  EXPECT_EQ(_AdoGetDbType(nullptr), 0);
  EXPECT_EQ(_AdoGetDbType("leaky"), 0);  // a password in the conninfo is refused
}

// The registry as an old file, so that it is cached, and a change to it that keeps its size
// and its mtime: only a look at the file itself, or a notice of the change, can tell.
class KindChangeTest : public AdoTest {
 protected:
  // Keep kind to one digit: 1 and 3 give files of equal length, while 10 would change the size and
  // give the rewrite away.
  void WriteRegistry(int kind) {
    std::string path = dir_.Write(
        "datasources.ini",
        "[perm]\ndriver = sqlite\npath = perm.db\nkind = " + std::to_string(kind) + "\n");
    ASSERT_TRUE(zandrik::testing::SetModifiedAgo(path, 3600));
  }
};

TEST_F(KindChangeTest, AChangedKindIsSeenAtTheNextQueryOfEveryThread) {
  WriteRegistry(1);
  ASSERT_EQ(_AdoGetDbType("perm"), 1);
  // Asked again so that this answer can come from what the first query kept.
  ASSERT_EQ(_AdoGetDbType("perm"), 1);
  int otherThread = -1;
  // The join comes before otherThread is read, so the plain int needs no lock.
  std::thread([&] { otherThread = _AdoGetDbType("perm"); }).join();
  ASSERT_EQ(otherThread, 1);

  WriteRegistry(3);
  EXPECT_EQ(_AdoGetDbType("perm"), 3);
  std::thread([&] { otherThread = _AdoGetDbType("perm"); }).join();
  EXPECT_EQ(otherThread, 3);

  // Replaced by rename, the way careful editors save.
  std::string fresh = dir_.Write("new.ini", "[perm]\ndriver = sqlite\npath = perm.db\nkind = 2\n");
  ASSERT_TRUE(zandrik::testing::RenameOver(fresh, dir_.File("datasources.ini")));
  EXPECT_EQ(_AdoGetDbType("perm"), 2);
  // A kept kind must not outlive its registry: with the file gone the name is unknown again.
  std::remove(dir_.File("datasources.ini").c_str());
  EXPECT_EQ(_AdoGetDbType("perm"), 0);
}

TEST_F(KindChangeTest, AnotherConfigurationDirectoryIsAnotherRegistry) {
  WriteRegistry(3);
  ASSERT_EQ(_AdoGetDbType("perm"), 3);
  zandrik::testing::TempDir other;
  other.Write("datasources.ini", "[perm]\ndriver = sqlite\npath = perm.db\n");
  // Declared after other and so destroyed before it, while the directory it names is still held.
  // That registry sets no kind, so the SQLite default 1 tells it from the first one's 3.
  zandrik::testing::ScopedEnv elsewhere("QIRRA_CONFIG_DIR", other.path().c_str());
  EXPECT_EQ(_AdoGetDbType("perm"), 1);
}

TEST_F(SourcesTest, ConnectionInfoOfAnSqliteSource) {
  CDbConnection connection;
  ASSERT_EQ(_AdoGetConnectionInfo("PERM", &connection, 1), 1);
  EXPECT_STREQ(connection.m_dsn, "Perm");  // as the registry spells it
  EXPECT_STREQ(connection.m_login, "");
  EXPECT_STREQ(connection.m_password, "");
}

// The line end is not part of the password: the file's "s3cret\n" is handed out as "s3cret".
TEST_F(SourcesTest, ConnectionInfoWithAPasswordFile) {
  WritePasswordFile("s3cret\n");
  CDbConnection connection;
  ASSERT_EQ(_AdoGetConnectionInfo("central", &connection, 1), 1);
  EXPECT_STREQ(connection.m_dsn, "central");
  EXPECT_STREQ(connection.m_login, "zandrik");
  EXPECT_STREQ(connection.m_password, "s3cret");
}

struct RefusedCase {
  const char* label;
  const char* dsn;
  const char* password;  // content of central.pw, or null for none
  // Looked at only when password is null; central.pw then holds 200 p's.
  bool longPassword = false;
  // Takes effect only together with a non-null password.
  bool everyoneReads = false;
};

// The last row's null name is a placeholder that the test replaces with the 300-character name.
const RefusedCase kRefusedCases[] = {
    {"unknown name", "unknown", "s3cret\n"},
    {"empty name", "", "s3cret\n"},
    {"null name", nullptr, "s3cret\n"},
    {"password file readable by everyone", "central", "s3cret\n", false, true},
    {"password file missing", "central", nullptr},
    {"password that does not fit", "central", nullptr, true},
    {"name that does not fit", nullptr, "s3cret\n"},
};

TEST_F(SourcesTest, ConnectionInfoRefusals) {
  std::string longName(300, 'n');
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.label);
    // Each row starts without a password file, or the "missing" row would find the one written by
    // the row before.
    std::remove(dir_.File("central.pw").c_str());
    if (c.password != nullptr)
      WritePasswordFile(c.password, c.everyoneReads);
    else if (c.longPassword)
      WritePasswordFile(std::string(200, 'p') + "\n");
    // Chosen by label text: renaming that row without changing this line would pass null and
    // merely repeat the null-name case.
    const char* dsn = std::string(c.label) == "name that does not fit" ? longName.c_str() : c.dsn;

    CDbConnection connection;
    // Filled with x first, so that the empty strings expected below prove that a refusal clears
    // these fields rather than leaving them alone.
    std::memset(connection.m_dsn, 'x', 10);
    std::memset(connection.m_password, 'x', 10);
    EXPECT_EQ(_AdoGetConnectionInfo(dsn, &connection, 1), 0);
    EXPECT_STREQ(connection.m_dsn, "");
    EXPECT_STREQ(connection.m_login, "");
    EXPECT_STREQ(connection.m_password, "");
  }
  EXPECT_EQ(_AdoGetConnectionInfo("Perm", nullptr, 1), 0);
}

// The object is built in a local byte array, which remains readable after the explicit destructor
// call.
TEST_F(SourcesTest, TheDestructorWipesThePassword) {
  WritePasswordFile("s3cret\n");
  alignas(CDbConnection) unsigned char storage[sizeof(CDbConnection)];
  auto* connection = new (storage) CDbConnection();
  ASSERT_EQ(_AdoGetConnectionInfo("central", connection, 1), 1);
  // Worked out while the object is alive, so that the check afterwards goes through storage and
  // not through a destroyed member.
  std::size_t offset =
      static_cast<std::size_t>(reinterpret_cast<unsigned char*>(connection->m_password) - storage);
  // Without this, a password that was never filled in would pass the zero check too.
  ASSERT_STREQ(connection->m_password, "s3cret");
  connection->~CDbConnection();
  // Covers the whole array, not just the six characters of the password and their terminator.
  for (std::size_t i = 0; i < sizeof(connection->m_password); ++i)
    ASSERT_EQ(storage[offset + i], 0) << "byte " << i;
}

}  // namespace
}  // namespace qirra::ado::testing
