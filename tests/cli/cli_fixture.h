// The base of the CLI tests: a fresh configuration directory per test, in which `zandrik` runs
// as a user runs it (a subprocess, `--config-dir` naming the directory, the directory as its
// working directory, no QIRRA_CONFIG_DIR inherited), and a view of everything the directory
// holds, so that a test can show that a command wrote nothing. BackendCliTest runs the same
// on the backend that its parameter names.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "temp_dir.h"
#include "test_backend.h"

namespace zandrik::testing {

// Paths given by the build.
std::string CliPath();
std::string SampleHostPath();
std::string ExampleAppDir();  // examples/app, holding XMLS/FUN_LIST.XML

// The catalogue of the application directory `appDir` as the tool names it: XMLS/FUN_LIST.XML
// below it, with the system's separator.
std::string CatalogueIn(const std::string& appDir);

// Everything below `dir`: each file's name and bytes, an SQLite database by its logical
// content (every table's rows in order), WAL files left out. Equal states mean nothing was
// written.
std::string DirectoryState(const std::string& dir);

// Runs `sql` on the SQLite database at `path`; fails the test when it cannot.
void ExecSql(const std::string& path, const std::string& sql);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// The value of `key` in a libpq connection string of key=value words ("" without it).
std::string ConninfoValue(const std::string& conninfo, const std::string& key);

class CliTest : public ::testing::Test {
 protected:
  const TempDir& dir() const { return dir_; }

  // zandrik --config-dir DIR ARGS..., run in DIR.
  RunResult Zandrik(const std::vector<std::string>& args, const std::string& input = "") const;
  // zandrik ARGS..., run in DIR without --config-dir: the tool looks in the current directory.
  RunResult ZandrikHere(const std::vector<std::string>& args) const;

  // zandrik setup for the test's data source (default name perm): --sqlite DIR/perm.db here.
  virtual RunResult Setup(const std::vector<std::string>& extra = {}) const;
  // Setup, then register examples/app; both must succeed.
  void SetUpSample() const;
  // Writes `catalogue` (bytes as they stand) as DIR/app/XMLS/FUN_LIST.XML; returns DIR/app.
  std::string WriteCatalogue(const std::string& catalogue) const;
  // What the test's files and data hold (DirectoryState of DIR here); equal states mean that
  // nothing was written.
  virtual std::string State() const;

 private:
  TempDir dir_;
};

using qirra::db::testing::Backend;

// A CliTest on SQLite or on PostgreSQL (a schema of the test's own, on the server that the test
// run names; the case skips without one). Setup() runs setup --sqlite or setup --postgresql,
// and State() covers the server's tables too, down to rows rewritten with the same values.
class BackendCliTest : public CliTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override;
  RunResult Setup(const std::vector<std::string>& extra = {}) const override;
  std::string State() const override;
  const qirra::db::testing::BackendStore& store() const { return *store_; }

 private:
  std::unique_ptr<qirra::db::testing::BackendStore> store_;
};

// Runs a suite derived from BackendCliTest on every backend.
#define ZANDRIK_INSTANTIATE_CLI_BACKENDS(suite)                                     \
  INSTANTIATE_TEST_SUITE_P(Backends, suite,                                         \
                           ::testing::ValuesIn(::qirra::db::testing::kAllBackends), \
                           ::qirra::db::testing::BackendName)
// Runs a suite derived from BackendCliTest also through the transaction pooler.
#define ZANDRIK_INSTANTIATE_CLI_THROUGH_POOLER(suite)                                 \
  INSTANTIATE_TEST_SUITE_P(Pooler, suite,                                             \
                           ::testing::ValuesIn(::qirra::db::testing::kPooledBackend), \
                           ::qirra::db::testing::BackendName)

// Expects exactly one line on stderr, "zandrik: " and a text that contains `part`.
::testing::AssertionResult OneMessage(const RunResult& result, const std::string& part);

}  // namespace zandrik::testing
