// The administrator's bulk commands and the record of changes, on SQLite and on the PostgreSQL
// server that the environment names, each beside its floor:
//
//   admin/<store>/export/memberships:<n>         `zandrik export FILE`: the tool's process
//   admin/<store>/export/memberships:<n>/floor   the same lines from one SELECT here, written
//                                                to a file
//   admin/<store>/import/memberships:<n>         `zandrik import FILE` into a store that holds
//                                                none of them
//   admin/<store>/import/memberships:<n>/floor   the same rows inserted here by one prepared
//                                                statement in one transaction
//   record/<store>/grant                         a membership granted and revoked through the
//                                                directory, on a store that records it
//   record/<store>/grant/floor                   the same on a store without the record
//   record/<store>/one_shot_check                _ZandrikFunIsExist on a store whose record
//                                                holds an entry for every membership
//   record/<store>/one_shot_check/floor          the same on a store without the record
//
// <n> is adminUsers × 20 memberships (40,000 when measured). Both sides of export and import
// work on stores that record changes (the import's floor pays the record's triggers too), so
// each ratio is what the tool adds; the record's own cost is the grant's ratio. The floors run
// over the platform's connections (qirra/db.h: SQLite's and libpq's prepared statements).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "benchmarks.h"
#include "catalogue_shape.h"
#include "installation.h"
#include "qirra/db.h"
#include "qirra/wk.h"
#include "sizes.h"
#include "tool_process.h"
#include "zandrik.h"
#ifdef ZANDRIK_BENCH_POSTGRESQL
#include "libpq_floor.h"
#endif

namespace zandrik::bench {
namespace {

// With ten plug-ins to a class this makes one class, and entries() gives 2 × 10 = 20 menu nodes,
// so 2,000 users hold 40,000 memberships.
constexpr CatalogueShape kShape{2, 10};  // 20 functions
// Must stay above adminUsers: GrantEveryone makes users 1 to adminUsers members of every node, and
// a grant to one of them would meet an existing row.
constexpr AFX_LONG kGrantUser = 999999;

// One store's data sources: `dsn` holds the memberships and records changes, `target` is
// what import fills (emptied before each run), `bare` has no record.
struct AdminStore {
  std::string name;  // sqlite or pg
  std::string dsn, target, bare;
  // Written once by MakeStore and read by every tool import. The timed exports add a suffix to
  // this path so that they leave it intact.
  std::string exportFile;
  // The ids come from the target's own wk_groups, because the import's floor inserts them there
  // directly.
  std::vector<std::pair<std::int64_t, std::int64_t>> targetPairs;  // (user, group id)
  int memberships = 0;
};

// Each step's result is used by the next, so this relies on Fail not returning. Callers need not
// test the lease.
qirra::db::Lease Connect(const std::string& dsn) {
  std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource(dsn);
  if (!source) Fail("no data source " + dsn);
  std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(*source);
  if (!credentials) Fail("no credentials for " + dsn);
  qirra::db::Lease lease = qirra::db::Acquire(*source, *credentials);
  if (!lease) Fail("cannot connect to " + dsn);
  return lease;
}

// The string may hold several statements separated by semicolons, as DropRecord and EmptyTarget
// pass. The lease is held only for this call.
void Exec(const std::string& dsn, const std::string& sql) {
  qirra::db::Lease lease = Connect(dsn);
  if (lease->Exec(sql) != qirra::db::Status::kOk) Fail("cannot run on " + dsn + ": " + sql);
}

// adminUsers users, from 1, each a member of every menu node.
void GrantEveryone(const std::string& dsn) {
  // The recursive part counts users up from 1 and the join pairs each with every level 4 group: 3
  // users and 20 nodes give 60 rows. The count must be at least 1, since the seed row comes out
  // whatever the limit.
  Exec(dsn,
       "INSERT INTO wk_memberships (user_id, group_id) WITH RECURSIVE u(n) AS (SELECT 1 "
       "UNION ALL SELECT n + 1 FROM u WHERE n < " +
           std::to_string(CurrentSizes().adminUsers) +
           ") SELECT u.n, g.id FROM u, wk_groups g WHERE g.level = 4");
}

void DropRecord(const std::string& dsn, bool postgres) {
  std::string sql;
  // One list serves both backends; IF EXISTS passes over a trigger that a store does not have.
  for (const char* trigger : {"wk_change_log_granted", "wk_change_log_revoked",
                              "wk_change_log_moved", "wk_change_log_truncated"}) {
    // PostgreSQL names a trigger together with its table, while SQLite's DROP TRIGGER takes no ON
    // clause.
    if (postgres)
      sql += std::string("DROP TRIGGER IF EXISTS ") + trigger + " ON wk_memberships; ";
    else
      sql += std::string("DROP TRIGGER IF EXISTS ") + trigger + "; ";
  }
  // The triggers go before the table they fill, or later changes to memberships would fire them
  // against a missing table. The table's own drop has no IF EXISTS, so a store without a record
  // stops the run.
  Exec(dsn, sql + "DROP TABLE wk_change_log");
}

// Uses the same selection as GrantEveryone but only reads it, so it gives the full set of pairs
// even for a store with no memberships.
std::vector<std::pair<std::int64_t, std::int64_t>> PairsOf(const std::string& dsn) {
  qirra::db::Lease lease = Connect(dsn);
  qirra::db::Statement* select = lease->Prepare(
      "WITH RECURSIVE u(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM u WHERE n < ?) "
      "SELECT u.n, g.id FROM u, wk_groups g WHERE g.level = 4");
  if (select == nullptr) Fail("cannot read the groups of " + dsn);
  select->Reset();
  // Parameters are numbered from 1, the columns read below from 0.
  select->BindInt(1, CurrentSizes().adminUsers);
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  while (select->Step() == qirra::db::Status::kRow)
    pairs.push_back({select->ColumnInt(0), select->ColumnInt(1)});
  select->Reset();
  return pairs;
}

// The order matters: the catalogue must be registered before the grants, which select its nodes,
// and the grants must be in place before the export that import will read.
AdminStore MakeStore(const std::string& name) {
  AdminStore store;
  store.name = name;
  store.dsn = "admin_" + name;
  store.target = "admin_" + name + "_target";
  store.bare = "admin_" + name + "_bare";
  Installation& installation = Installation::Get();
  for (const std::string& dsn : {store.dsn, store.target, store.bare}) {
#ifdef ZANDRIK_BENCH_POSTGRESQL
    // Without the PostgreSQL backend the condition and its else vanish and the block below runs
    // for every store. The server is dereferenced untested here because
    // RegisterAdministrationBenchmarks registers "pg" only when there is one.
    if (name == "pg") {
      AddPostgresDataSource(dsn, *PgServerFromEnvironment(), false);
    } else
#endif
    {
      installation.CreateDataSource(dsn);
    }
    RegisterThroughLibrary(dsn, kShape);
  }
  // Granted while the triggers are in place, so the record gets its entries for these memberships.
  // The target is left without any, for import to fill.
  GrantEveryone(store.dsn);
  GrantEveryone(store.bare);
  DropRecord(store.bare, name == "pg");
  store.memberships = CurrentSizes().adminUsers * kShape.entries();
  // Needs only the target's groups, which registration has made.
  store.targetPairs = PairsOf(store.target);
  store.exportFile = installation.dir() + "/" + store.dsn + ".jsonl";
  // Runs once during setup, outside any clock.
  if (!ToolSucceeded(StartTool({"--dsn", store.dsn, "export", store.exportFile}, "", -1)))
    Fail("zandrik export failed on " + store.dsn);
  return store;
}

// Each store is built at its first use and then shared by its benchmarks until the process ends.
// Any name other than "sqlite" gives the PostgreSQL store, and asking for that one first builds
// the SQLite store too.
const AdminStore& Store(const std::string& name) {
  static AdminStore sqlite = MakeStore("sqlite");
  if (name == "sqlite") return sqlite;
  static AdminStore pg = MakeStore("pg");
  return pg;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void ToolExport(benchmark::State& state, std::string name) {
  // Called before the loop, so building the store never counts in a measured time.
  const AdminStore& store = Store(name);
  const std::string out = store.exportFile + ".out";
  for (auto _ : state) {
    // The clock covers starting the tool as well as its work, which is why the floor connects
    // inside its own clock.
    auto start = std::chrono::steady_clock::now();
    bool done = ToolSucceeded(StartTool({"--dsn", store.dsn, "export", out}, "", -1));
    state.SetIterationTime(Seconds(start));
    if (!done) {
      state.SkipWithError("zandrik export failed");
      break;
    }
  }
}

void FloorExport(benchmark::State& state, std::string name) {
  const AdminStore& store = Store(name);
  const std::string out = store.exportFile + ".floor";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    qirra::db::Lease lease = Connect(store.dsn);
    // The left join keeps a membership whose group has no function row. The row count is compared
    // with the expected memberships below, so a join that dropped or multiplied rows would be
    // noticed.
    qirra::db::Statement* select = lease->Prepare(
        "SELECT m.user_id, g.workflow_id, g.name, p.\"PLUGINNAME\", p.\"MENUID\" FROM "
        "wk_memberships m JOIN wk_groups g ON g.id = m.group_id LEFT JOIN \"FUN_PERMISSIONS\" p "
        "ON p.\"WORKFLOWID\" = g.workflow_id ORDER BY m.user_id, g.workflow_id");
    if (select == nullptr) Fail("cannot prepare the export's floor");
    select->Reset();
    std::string text;
    char line[512];
    int lines = 0;
    while (select->Step() == qirra::db::Status::kRow) {
      // Each text is copied into a temporary string for its terminating zero, and the temporaries
      // live until the call ends. For user 1 and function 100001 the line starts with "PLUGIN1 1"
      // as the function and ends with 1 as the user.
      int n = std::snprintf(
          line, sizeof line,
          "{\"function\":\"%s %s\",\"key\":\"%s\",\"name\":\"%s\","
          "\"user\":%lld}\n",
          std::string(select->ColumnText(3)).c_str(), std::string(select->ColumnText(4)).c_str(),
          std::string(select->ColumnText(1)).c_str(), std::string(select->ColumnText(2)).c_str(),
          static_cast<long long>(select->ColumnInt(0)));
      text.append(line, static_cast<std::size_t>(n));
      ++lines;
    }
    select->Reset();
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the clock is read.
    std::ofstream(out, std::ios::binary) << text;
    state.SetIterationTime(Seconds(start));
    if (lines != store.memberships) {
      state.SkipWithError("the floor read another number of memberships");
      break;
    }
  }
}

void EmptyTarget(const AdminStore& store) {
  // Memberships go first because deleting them is itself recorded; the second statement then
  // clears those entries too.
  Exec(store.target, "DELETE FROM wk_memberships; DELETE FROM wk_change_log");
}

void ToolImport(benchmark::State& state, std::string name) {
  const AdminStore& store = Store(name);
  for (auto _ : state) {
    // Done before the clock starts, so that every run imports into an empty store without being
    // charged for the clearing.
    EmptyTarget(store);
    auto start = std::chrono::steady_clock::now();
    bool done =
        ToolSucceeded(StartTool({"--dsn", store.target, "import", store.exportFile}, "", -1));
    state.SetIterationTime(Seconds(start));
    if (!done) {
      state.SkipWithError("zandrik import failed");
      break;
    }
  }
}

void FloorImport(benchmark::State& state, std::string name) {
  const AdminStore& store = Store(name);
  for (auto _ : state) {
    EmptyTarget(store);
    auto start = std::chrono::steady_clock::now();
    qirra::db::Lease lease = Connect(store.target);
    // From here `done` carries the first failure through: it stops the inserts, prevents the
    // commit and ends in the error below.
    bool done = lease->Begin(true) == qirra::db::Status::kOk;
    qirra::db::Statement* insert =
        lease->Prepare("INSERT INTO wk_memberships (user_id, group_id) VALUES (?, ?)");
    done = done && insert != nullptr;
    for (std::size_t i = 0; done && i < store.targetPairs.size(); ++i) {
      insert->Reset();
      insert->BindInt(1, store.targetPairs[i].first);
      insert->BindInt(2, store.targetPairs[i].second);
      // An insert returns no rows, so kDone is the only success.
      done = insert->Step() == qirra::db::Status::kDone;
    }
    // Finishes the last insert before the commit.
    if (insert != nullptr) insert->Reset();
    done = done && lease->Commit() == qirra::db::Status::kOk;
    state.SetIterationTime(Seconds(start));
    if (!done) {
      state.SkipWithError("the import's floor failed");
      break;
    }
  }
}

// A directory handle bound to `dsn` with its registry credentials.
CGroupUserObj* BindDirectory(const std::string& dsn) {
  std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource(dsn);
  std::optional<qirra::db::Credentials> credentials;
  // A missing source leaves the credentials empty, so the single test below covers both lookups
  // and guards the dereferences after it.
  if (source) credentials = qirra::db::CredentialsFor(*source);
  CGroupUserObj* directory = _wkCreateGroupUserObj();
  if (!credentials || _wkSetGroupUserDsnLogPsw(directory, dsn.c_str(), credentials->login().c_str(),
                                               credentials->password().c_str()) != 1)
    Fail("cannot bind a directory handle to " + dsn);
  // The caller owns the handle and must release it with _wkDeleteGroupUserObj.
  return directory;
}

// A grant and its revocation, each its own transaction, through the directory.
void GrantAndRevoke(benchmark::State& state, const std::string& dsn) {
  CGroupUserObj* directory = BindDirectory(dsn);
  GroupInfo node{};
  // Plug-in 1 and entry 1 give 1 × 100000 + 1, the key "100001".
  std::string key = std::to_string(FunctionNumber(1, 1));
  if (_wkGetGroupInfo(directory, WK_BY_WORKFLOWID, key.c_str(), 0, &node) <= 0)
    Fail("no node " + key + " in " + dsn);
  // The membership calls take the node's code, not its function number, so it is looked up once
  // outside the timed loop.
  std::string code = node.code;
  for (auto _ : state) {
    // The revocation runs only after a successful grant and undoes it, so each iteration finds the
    // user outside the group again.
    if (_wkAddUserToGroup(directory, kGrantUser, code.c_str()) != 1 ||
        _wkRemoveUserFromGroup(directory, kGrantUser, code.c_str()) != 1) {
      state.SkipWithError("the grant or its revocation failed");
      break;
    }
  }
  _wkDeleteGroupUserObj(directory);
}

void OneShotCheck(benchmark::State& state, const std::string& dsn) {
  Installation::Get().Use(dsn);
  Installation::Get().EnterAsHost();
  // Built before the loop, so that the timing holds the check and not the making of its strings.
  // User 1 holds every entry, so plug-in 1 with menu "1" must answer 1.
  CString plugin(PluginName(1).c_str());
  CString menu("1");
  for (auto _ : state) {
    if (_ZandrikFunIsExist(1, plugin, menu) != 1) {
      state.SkipWithError("the check did not allow what the user holds");
      break;
    }
  }
}

// Only names and functions are registered here; a store is built when one of its benchmarks first
// runs.
void RegisterStore(const std::string& name) {
  // Read at registration, so the run's sizes must already be set and must not change before
  // MakeStore uses them.
  const std::string n = std::to_string(CurrentSizes().adminUsers * kShape.entries());
  auto manual = [](benchmark::internal::Benchmark* b) {
    // Manual time makes the library take the value given to SetIterationTime, which leaves out the
    // emptying of the target. One iteration suffices for a run over all memberships.
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  };
  std::string admin = "admin/" + name;
  manual(
      benchmark::RegisterBenchmark((admin + "/export/memberships:" + n).c_str(), ToolExport, name));
  manual(benchmark::RegisterBenchmark((admin + "/export/memberships:" + n + "/floor").c_str(),
                                      FloorExport, name));
  manual(
      benchmark::RegisterBenchmark((admin + "/import/memberships:" + n).c_str(), ToolImport, name));
  manual(benchmark::RegisterBenchmark((admin + "/import/memberships:" + n + "/floor").c_str(),
                                      FloorImport, name));
  std::string record = "record/" + name;
  // The name is captured by value because the lambda runs after this function has returned. These
  // cases use the library's own clock and iteration count, as one operation is short.
  benchmark::RegisterBenchmark((record + "/grant").c_str(), [name](benchmark::State& state) {
    GrantAndRevoke(state, Store(name).dsn);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark((record + "/grant/floor").c_str(), [name](benchmark::State& state) {
    GrantAndRevoke(state, Store(name).bare);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark((record + "/one_shot_check").c_str(), [name](
                                                                         benchmark::State& state) {
    OneShotCheck(state, Store(name).dsn);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(
      (record + "/one_shot_check/floor").c_str(),
      [name](benchmark::State& state) { OneShotCheck(state, Store(name).bare); })
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

void RegisterAdministrationBenchmarks() {
  RegisterStore("sqlite");
#ifdef ZANDRIK_BENCH_POSTGRESQL
  // This test is what allows MakeStore to dereference the server.
  if (PgServerFromEnvironment()) RegisterStore("pg");
#endif
}

}  // namespace zandrik::bench
