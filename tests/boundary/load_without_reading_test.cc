// Loading and unloading the library without a call reads no file: a host loads it in a child
// process while the settings, the data-source registry and a catalogue are in place, and
// reports every file that was opened through the C library meanwhile, beside what the outside
// libraries that it loads open when each is loaded alone (a TLS library's system settings,
// say): those are theirs. A call of an entry point that reads the settings shows that the host
// would see them being read.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace {

using zandrik::testing::TempDir;

// The data-source name "perm" under 数据源 / 名称, in code page 936.
constexpr char kSettings[] = "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6=perm\n";
// The registry knows another data source only, so a call finds no connection information.
constexpr char kRegistry[] = "[other]\ndriver = sqlite\npath = other.db\n";

struct HostRun {
  int status = -1;
  std::vector<std::string> opened;
};

// Runs the host on `library` with `mode` in `dir`, with QIRRA_CONFIG_DIR set to it.
HostRun RunHost(const TempDir& dir, const char* mode, std::string library = ZANDRIK_LIBRARY_FILE) {
  HostRun run;
  int out[2];
  if (pipe(out) != 0) return run;

  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    if (text.rfind("QIRRA_CONFIG_DIR=", 0) != 0) environment.push_back(text);
  }
  environment.push_back("QIRRA_CONFIG_DIR=" + dir.path());
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::string host = ZANDRIK_LOAD_HOST;
  std::string modeText = mode;
  std::vector<char*> argv = {host.data(), library.data(), modeText.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  // The host runs in the test's directory, where a bare settings file name would be looked for
  // without QIRRA_CONFIG_DIR.
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }

  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    run.opened.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return run;
}

class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("qirraconfig.ini", kSettings);
    dir_.Write("datasources.ini", kRegistry);
    dir_.Write("XMLS/FUN_LIST.XML", "<root><FunClass name=\"a\" demo=\"b\"/></root>");
  }
  TempDir dir_;
};

TEST_F(LoadingTest, LoadingAndUnloadingOpensNoFile) {
  std::set<std::string> theirs;
  std::string outside = ZANDRIK_OUTSIDE_LIBRARIES;
  for (std::size_t start = 0; start <= outside.size();) {
    std::size_t end = std::min(outside.find(':', start), outside.size());
    std::string library = outside.substr(start, end - start);
    start = end + 1;
    if (library.empty() || library[0] != '/') continue;  // a linker flag, not a file
    HostRun alone = RunHost(dir_, "load", library);
    ASSERT_EQ(alone.status, 0) << library;
    theirs.insert(alone.opened.begin(), alone.opened.end());
  }
  HostRun run = RunHost(dir_, "load");
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> ours;
  for (const std::string& path : run.opened)
    if (theirs.count(path) == 0) ours.push_back(path);
  EXPECT_TRUE(ours.empty()) << ::testing::PrintToString(ours);
}

TEST_F(LoadingTest, TheHostSeesTheSettingsThatACallReads) {
  HostRun run = RunHost(dir_, "call");
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> ours;
  for (const std::string& path : run.opened)
    if (path.rfind(dir_.path(), 0) == 0) ours.push_back(path.substr(dir_.path().size()));
  EXPECT_NE(std::find(ours.begin(), ours.end(), "/qirraconfig.ini"), ours.end())
      << ::testing::PrintToString(run.opened);
  EXPECT_NE(std::find(ours.begin(), ours.end(), "/datasources.ini"), ours.end())
      << ::testing::PrintToString(run.opened);
}

TEST_F(LoadingTest, UnloadingTheLibraryClosesItsConnectionsSoTheLogIsFoldedIn) {
  // A database in WAL mode that the settings name: a call opens a pooled connection to it,
  // which keeps the log (perm.db-wal) while it is open.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.File("perm.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t (x)", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  dir_.Write("datasources.ini", "[perm]\ndriver = sqlite\npath = perm.db\n");
  HostRun run = RunHost(dir_, "unload");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.opened, std::vector<std::string>{"log gone"});
}

}  // namespace
