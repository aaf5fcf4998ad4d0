/*
 * Runs the command-line tool in a private directory and turns everything it could have written
 * into one comparable string. Tests first create a working setup, then run commands through
 * Zandrik, which passes the directory explicitly and shields the run from the caller's
 * environment. State is taken before and after a command, and equal strings mean that nothing was
 * written. The backend variant replaces the setup and state steps through virtual calls, so the
 * shared sample setup works on each store; its own SetUp must have created the store first.
 */
#include "cli_fixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "qirra/os.h"

namespace zandrik::testing {

namespace {

namespace fs = std::filesystem;

// Goes by content and not by file name; an empty file or one with a damaged header is compared
// byte by byte instead.
bool IsSqliteFile(const std::string& bytes) { return bytes.starts_with("SQLite format 3"); }

// Every table's rows, in the order SQLite gives them.
std::string DumpDatabase(const std::string& path) {
  using qirra::db::testing::RawDatabase;
  // Read-only, so that taking a snapshot cannot change what it records.
  std::unique_ptr<RawDatabase> db =
      RawDatabase::OpenSqlite(path, RawDatabase::SqliteMode::kReadOnly);
  std::string tables =
      db->Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  // A database that cannot be read yields a fixed text rather than a failure, since tests take
  // snapshots of broken setups too.
  if (tables == "<error>") return "(cannot open)";
  std::string dump;
  for (const std::string& line : Lines(tables)) {
    // Rows ends each column with '|', so the line "wk_groups|" gives the table name wk_groups.
    std::string table = line.substr(0, line.size() - 1);  // without its '|'
    dump += "table " + table + "\n" + db->Rows("SELECT * FROM \"" + table + "\"");
  }
  return dump;
}

}  // namespace

std::string CliPath() { return ZANDRIK_CLI_PATH; }
std::string SampleHostPath() { return ZANDRIK_SAMPLE_HOST_PATH; }
std::string ExampleAppDir() { return ZANDRIK_EXAMPLE_APP_DIR; }

std::string CatalogueIn(const std::string& appDir) {
  return qirra::os::Join(qirra::os::Join(appDir, "XMLS"), "FUN_LIST.XML");
}

std::string DirectoryState(const std::string& dir) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    if (!entry.is_regular_file()) {
      // Folders are recorded too, so a command that leaves an empty one behind is noticed.
      entries.push_back(name + "/\n");
      continue;
    }
    // SQLite may create or remove these merely by opening the database; committed content in them
    // is seen through the database itself.
    if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
    std::string bytes = ReadFile(entry.path().string());
    entries.push_back("file " + name + "\n" +
                      (IsSqliteFile(bytes) ? DumpDatabase(entry.path().string()) : bytes) + "\n");
  }
  // Directory iteration has no defined order; without sorting, equal directories could give
  // different strings.
  std::sort(entries.begin(), entries.end());
  std::string state;
  for (const std::string& entry : entries) state += entry;
  return state;
}

void ExecSql(const std::string& path, const std::string& sql) {
  // A failed ASSERT leaves only this function: the calling test goes on, marked as failed.
  ASSERT_EQ(qirra::db::testing::RawDatabase::OpenSqlite(path)->Exec(sql),
            qirra::db::testing::RawResult::kOk)
      << sql;
}

std::string ConninfoValue(const std::string& conninfo, const std::string& key) {
  // The added space lets the first word match like the others and stops a key from matching the
  // tail of a longer one. It also makes `at` the key's index in the unpadded text: for port in
  // "host=db port=6432" at is 8 and start is 13. Values must not contain spaces.
  std::size_t at = (" " + conninfo).find(" " + key + "=");
  if (at == std::string::npos) return "";
  std::size_t start = at + key.size() + 1;
  return conninfo.substr(start, conninfo.find(' ', start) - start);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line end adds no empty line, and empty text gives no lines, while blank lines in
  // between are kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

RunResult CliTest::Zandrik(const std::vector<std::string>& args, const std::string& input) const {
  std::vector<std::string> all{"--config-dir", dir_.path()};
  all.insert(all.end(), args.begin(), args.end());
  // nullopt removes the variable, so a QIRRA_CONFIG_DIR set in the developer's shell cannot
  // redirect the tool.
  RunOptions options{dir_.path(), input, {{"QIRRA_CONFIG_DIR", std::nullopt}}};
  return RunProgram(CliPath(), all, options);
}

RunResult CliTest::ZandrikHere(const std::vector<std::string>& args) const {
  RunOptions options{dir_.path(), "", {{"QIRRA_CONFIG_DIR", std::nullopt}}};
  return RunProgram(CliPath(), args, options);
}

RunResult CliTest::Setup(const std::vector<std::string>& extra) const {
  std::vector<std::string> args{"setup", "--sqlite", dir_.File("perm.db")};
  args.insert(args.end(), extra.begin(), extra.end());
  return Zandrik(args);
}

std::string CliTest::State() const { return DirectoryState(dir_.path()); }

void CliTest::SetUpSample() const {
  // A virtual call: in a BackendCliTest this sets up the store under test.
  RunResult setup = Setup();
  ASSERT_EQ(setup.status, 0) << setup.err;
  RunResult registered = Zandrik({"register", "--app-dir", ExampleAppDir()});
  ASSERT_EQ(registered.status, 0) << registered.err;
}

std::string CliTest::WriteCatalogue(const std::string& catalogue) const {
  dir_.Write("app/XMLS/FUN_LIST.XML", catalogue);
  return dir_.File("app");
}

void BackendCliTest::SetUp() {
  store_ = std::make_unique<qirra::db::testing::BackendStore>(GetParam(), dir().path());
  // Asked before the assertion below, because a skipped store gives its reason in problem() too.
  if (store_->skipped()) GTEST_SKIP() << store_->problem();
  ASSERT_EQ(store_->problem(), "");
}

RunResult BackendCliTest::Setup(const std::vector<std::string>& extra) const {
  if (GetParam() == Backend::kSqlite) return CliTest::Setup(extra);
  const bool pooled = GetParam() == Backend::kPostgresqlPooled;
  // Through the pooler: set up on the server itself, then the section that goes through the
  // pooler (setup writes no pooler setting).
  std::vector<std::string> args{"setup",
                                "--postgresql",
                                pooled ? store_->directConninfo() : store_->conninfo(),
                                "--login",
                                store_->login(),
                                "--password-file",
                                store_->passwordFile()};
  args.insert(args.end(), extra.begin(), extra.end());
  RunResult result = Zandrik(args);
  if (pooled && result.status == 0) {
    // The write below replaces the whole registry with one section named perm, so a section that
    // `extra` had asked for would be lost.
    EXPECT_TRUE(extra.empty()) << "through the pooler Setup writes the default section only";
    dir().Write("datasources.ini", "[perm]\n" + store_->Section());
  }
  return result;
}

std::string BackendCliTest::State() const {
  std::string state = CliTest::State();
  // With SQLite the database lies in the directory and is already part of the state.
  if (GetParam() == Backend::kSqlite) return state;
  std::unique_ptr<qirra::db::testing::RawDatabase> db =
      qirra::db::testing::RawDatabase::Open(*store_);
  state += db->SchemaSnapshot();
  for (const char* table : {"FUN_PERMISSIONS", "wk_groups", "wk_memberships"}) {
    // PostgreSQL promises no row order without ORDER BY. The marker adds what the values cannot
    // show: that a row was rewritten unchanged.
    std::string rows = db->Rows(std::string("SELECT * FROM \"") + table + "\" ORDER BY 1");
    // A missing table reads as "<error>", which is a state too.
    state += std::string("table ") + table + "\n" + rows + db->WriteMarker(table) + "\n";
  }
  return state;
}

::testing::AssertionResult OneMessage(const RunResult& result, const std::string& part) {
  std::vector<std::string> lines = Lines(result.err);
  // Also catches silence, as empty stderr gives zero lines, and so guards the uses of lines[0]
  // below.
  if (lines.size() != 1)
    return ::testing::AssertionFailure() << "expected one line on stderr, got:\n" << result.err;
  if (!lines[0].starts_with("zandrik: "))
    return ::testing::AssertionFailure() << "no 'zandrik: ' prefix: " << lines[0];
  if (lines[0].find(part) == std::string::npos)
    return ::testing::AssertionFailure() << "'" << part << "' not in: " << lines[0];
  return ::testing::AssertionSuccess();
}

}  // namespace zandrik::testing
