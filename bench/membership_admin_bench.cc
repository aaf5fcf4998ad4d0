// The tool's administration at scale, as an administrator runs it (a process of the built
// `zandrik` each time), beside floors measured in the same run, on SQLite (admin/sqlite/...) and,
// where the environment names a server, on PostgreSQL (admin/pg/...):
//
//   admin/<store>/grant_file/lines:<n>        zandrik grant --file FILE: n lines USER PLUGIN
//                                             MENU, into emptied memberships
//   admin/<store>/grant_file/lines:<n>/floor  the same (user, group) rows inserted here by one
//                                             prepared statement in one transaction (SQLite),
//                                             or by one COPY (PostgreSQL)
//   admin/<store>/members/users:<u>           zandrik members PLUGIN MENU of a function that
//                                             all u users hold
//   admin/<store>/users/users:<u>/functions:<f>   zandrik users, u users of f functions each
//   .../floor                                 the one query that answers each, run by the
//                                             database's own client (sqlite3, psql): a process
//                                             that connects, asks and prints, as the tool does
//   admin/<store>/grant_one                   zandrik grant USER PLUGIN MENU, a user new at each
//                                             run: one grant as a shell loop makes it
//   admin/<store>/grant_one/floor             the same row inserted by the store's own client
//   admin/tool_start                          zandrik --version: the tool's process alone
//   admin/tool_start/floor                    sqlite3 -version: a small program's process
//
// The catalogue has 1,000 functions (20 plug-ins × 50 entries when measured); every user holds
// function 0 and 19 others. Each run's output is checked: the lines granted, the members, the
// users.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "benchmarks.h"
#include "catalogue_shape.h"
#include "installation.h"
#include "sizes.h"
#include "sqlite_floor.h"
#include "tool_process.h"
#ifdef ZANDRIK_BENCH_POSTGRESQL
#include <libpq-fe.h>

#include "libpq_floor.h"
#endif
#include <sqlite3.h>

namespace zandrik::bench {
namespace {

enum class Store { kSqlite, kPostgresql };

const char* StoreName(Store store) { return store == Store::kSqlite ? "sqlite" : "pg"; }

struct Spawned {
  int status = -1;
  long lines = 0;
  std::string out;  // the first bytes of stdout
};

// Runs `args` (args[0] looked up on PATH) with `env` added, stdout read and its lines counted.
Spawned Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  int out[2];
  if (pipe(out) != 0) Fail("no pipe for a child's output");
  int child = 0;
  try {
    child = StartProcess(args, "", out[1], env);
  } catch (...) {
    close(out[0]);
    throw;
  }
  Spawned result;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (result.out.size() < 4096) result.out.append(buffer, static_cast<std::size_t>(n));
    for (ssize_t i = 0; i < n; ++i) result.lines += buffer[i] == '\n';
  }
  close(out[0]);
  result.status = ExitStatus(child);
  return result;
}

Spawned RunTool(const std::vector<std::string>& args) {
  std::vector<std::string> all{ZANDRIK_BENCH_CLI};
  all.insert(all.end(), args.begin(), args.end());
  return Run(all);
}

CatalogueShape Shape() { return {CurrentSizes().adminPlugins, CurrentSizes().adminMenus}; }

// Function i of the shape (from 0): its plug-in and menu.
std::pair<int, int> FunctionAt(int i) {
  int menus = Shape().menus;
  return {i / menus + 1, i % menus + 1};
}

// The functions of user u (from 1): function 0, which every user holds, and f - 1 others.
std::vector<int> FunctionsOf(int user, int f) {
  int others = Shape().entries() - 1;
  std::vector<int> held{0};
  int step = std::max(1, others / f);
  for (int k = 1; k < f; ++k) held.push_back(1 + (user + k * step) % others);
  return held;
}

// A file of USER PLUGIN MENU lines: `users` users of `f` functions each.
std::string ChangeFile(const std::string& path, int users, int f) {
  std::string text;
  for (int u = 1; u <= users; ++u) {
    for (int i : FunctionsOf(u, f)) {
      auto [plugin, menu] = FunctionAt(i);
      text += std::to_string(u) + " " + PluginName(plugin) + " " + std::to_string(menu) + "\n";
    }
  }
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A data source of the store, registered with the shape.
struct AdminSource {
  std::string dsn;
  Store store = Store::kSqlite;
#ifdef ZANDRIK_BENCH_POSTGRESQL
  PgServer server;
#endif
};

AdminSource MakeSource(const std::string& name, Store store) {
  AdminSource source;
  source.dsn = name + "_" + StoreName(store);
  source.store = store;
  if (store == Store::kSqlite) {
    Installation::Get().CreateDataSource(source.dsn);
  } else {
#ifdef ZANDRIK_BENCH_POSTGRESQL
    source.server = *PgServerFromEnvironment();
    AddPostgresDataSource(source.dsn, source.server, false);
#endif
  }
  RegisterThroughLibrary(source.dsn, Shape());
  return source;
}

// Runs `sql` with the store's own client; its output's lines.
Spawned RunClient(const AdminSource& source, const std::string& sql) {
  if (source.store == Store::kSqlite)
    return Run({"sqlite3", "-batch", Installation::Get().DatabasePath(source.dsn), sql});
#ifdef ZANDRIK_BENCH_POSTGRESQL
  return Run({"psql", "-X", "-A", "-t", "-q", "-d", PgConninfo(source.server, source.dsn), "-U",
              source.server.login, "-c", sql},
             {"PGPASSWORD=" + source.server.password});
#else
  Fail("no PostgreSQL client in this build");
#endif
}

// Times `run` once per iteration; it gives false when its output is not what the data says.
void TimeEach(benchmark::State& state, const std::function<void()>& before,
              const std::function<bool()>& run) {
  for (auto _ : state) {
    if (before) before();
    auto start = std::chrono::steady_clock::now();
    bool right = run();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!right) {
      state.SkipWithError("the output is not what the data set says");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// The bulk grant's data: a source, its file, and the (user, group id) pairs of its lines.
struct GrantFileData {
  AdminSource source;
  std::string file;
  long lines = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
};

int GrantFileUsers() { return CurrentSizes().grantFileUsers; }
constexpr int kFunctionsPerUser = 20;
int QueryUsers() { return CurrentSizes().adminUsers; }

std::vector<std::int64_t> GroupIds(const AdminSource& source) {
  std::vector<std::int64_t> ids;
  std::vector<std::string> keys;
  for (int i = 0; i < Shape().entries(); ++i) {
    auto [plugin, menu] = FunctionAt(i);
    keys.push_back(std::to_string(FunctionNumber(plugin, menu)));
  }
  if (source.store == Store::kSqlite) {
    FloorConnection connection(Installation::Get().DatabasePath(source.dsn));
    sqlite3_stmt* find =
        connection.Prepare("SELECT id FROM wk_groups WHERE workflow_id = ? ORDER BY id LIMIT 1");
    for (const std::string& key : keys) {
      sqlite3_bind_text(find, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(find) != SQLITE_ROW) Fail("no node for " + key);
      ids.push_back(sqlite3_column_int64(find, 0));
      sqlite3_reset(find);
    }
    return ids;
  }
#ifdef ZANDRIK_BENCH_POSTGRESQL
  PgFloorConnection connection(PgConninfo(source.server, source.dsn), source.server.login,
                               source.server.password);
  connection.Prepare("find", "SELECT id FROM wk_groups WHERE workflow_id = $1 ORDER BY id LIMIT 1");
  for (const std::string& key : keys)
    ids.push_back(std::stoll(connection.RunForRow("find", {key}).at(0)));
#endif
  return ids;
}

const GrantFileData& GrantData(Store store) {
  static std::optional<GrantFileData> made[2];
  std::optional<GrantFileData>& data = made[store == Store::kSqlite ? 0 : 1];
  if (!data) {
    data.emplace();
    data->source = MakeSource("admin_file", store);
    data->file = ChangeFile(Installation::Get().dir() + "/grants_" + StoreName(store) + ".txt",
                            GrantFileUsers(), kFunctionsPerUser);
    std::vector<std::int64_t> ids = GroupIds(data->source);
    for (int u = 1; u <= GrantFileUsers(); ++u)
      for (int i : FunctionsOf(u, kFunctionsPerUser)) data->pairs.push_back({u, ids[i]});
    data->lines = static_cast<long>(data->pairs.size());
  }
  return *data;
}

void EmptyMemberships(const AdminSource& source) {
  if (source.store == Store::kSqlite) {
    FloorConnection(Installation::Get().DatabasePath(source.dsn))
        .Exec("DELETE FROM wk_memberships");
    return;
  }
#ifdef ZANDRIK_BENCH_POSTGRESQL
  PgFloorConnection(PgConninfo(source.server, source.dsn), source.server.login,
                    source.server.password)
      .Exec("TRUNCATE wk_memberships");
#endif
}

void GrantFile(benchmark::State& state, Store store) {
  const GrantFileData& data = GrantData(store);
  Installation::Get().Use(data.source.dsn);
  const std::string expected = "granted " + std::to_string(data.lines) + ", already held 0\n";
  TimeEach(
      state, [&] { EmptyMemberships(data.source); },
      [&] {
        Spawned run = RunTool({"grant", "--file", data.file});
        return run.status == 0 && run.out == expected;
      });
}

void InsertSqlite(const GrantFileData& data) {
  FloorConnection connection(Installation::Get().DatabasePath(data.source.dsn));
  sqlite3_stmt* insert =
      connection.Prepare("INSERT INTO wk_memberships (user_id, group_id) VALUES (?, ?)");
  connection.Exec("BEGIN IMMEDIATE");
  for (const auto& [user, group] : data.pairs) {
    sqlite3_bind_int64(insert, 1, user);
    sqlite3_bind_int64(insert, 2, group);
    if (sqlite3_step(insert) != SQLITE_DONE) Fail("the floor cannot insert a membership");
    sqlite3_reset(insert);
  }
  connection.Exec("COMMIT");
}

#ifdef ZANDRIK_BENCH_POSTGRESQL
void CopyPostgres(const GrantFileData& data) {
  PgFloorConnection connection(PgConninfo(data.source.server, data.source.dsn),
                               data.source.server.login, data.source.server.password);
  PGconn* pg = connection.get();
  PGresult* begin = PQexec(pg, "COPY wk_memberships (user_id, group_id) FROM STDIN");
  bool copying = PQresultStatus(begin) == PGRES_COPY_IN;
  PQclear(begin);
  if (!copying) Fail("the floor cannot start its COPY");
  std::string text;
  for (const auto& [user, group] : data.pairs)
    text += std::to_string(user) + "\t" + std::to_string(group) + "\n";
  if (PQputCopyData(pg, text.data(), static_cast<int>(text.size())) != 1 ||
      PQputCopyEnd(pg, nullptr) != 1)
    Fail("the floor cannot send its COPY");
  bool done = true;
  while (PGresult* result = PQgetResult(pg)) {
    done = done && PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
  }
  if (!done) Fail("the floor's COPY failed");
}
#endif

void GrantFileFloor(benchmark::State& state, Store store) {
  const GrantFileData& data = GrantData(store);
  TimeEach(
      state, [&] { EmptyMemberships(data.source); },
      [&] {
        if (store == Store::kSqlite) {
          InsertSqlite(data);
        } else {
#ifdef ZANDRIK_BENCH_POSTGRESQL
          CopyPostgres(data);
#endif
        }
        return true;
      });
}

// The query data: QueryUsers() users of kFunctionsPerUser functions each, granted once.
const AdminSource& QueryData(Store store) {
  static std::optional<AdminSource> made[2];
  std::optional<AdminSource>& data = made[store == Store::kSqlite ? 0 : 1];
  if (!data) {
    data = MakeSource("admin_query", store);
    std::string file = ChangeFile(Installation::Get().dir() + "/query_" + StoreName(store) + ".txt",
                                  QueryUsers(), kFunctionsPerUser);
    Installation::Get().Use(data->dsn);
    if (RunTool({"grant", "--file", file}).status != 0) Fail("cannot grant the query data set");
  }
  return *data;
}

std::string HeldByAllKey() {
  auto [plugin, menu] = FunctionAt(0);
  return std::to_string(FunctionNumber(plugin, menu));
}

void Members(benchmark::State& state, Store store, bool floor) {
  const AdminSource& source = QueryData(store);
  Installation::Get().Use(source.dsn);
  auto [plugin, menu] = FunctionAt(0);
  const std::string sql =
      "SELECT user_id FROM wk_memberships WHERE group_id = (SELECT id FROM wk_groups WHERE "
      "workflow_id = '" +
      HeldByAllKey() + "' ORDER BY id LIMIT 1) ORDER BY user_id";
  TimeEach(state, nullptr, [&] {
    Spawned run = floor ? RunClient(source, sql)
                        : RunTool({"members", PluginName(plugin), std::to_string(menu)});
    return run.status == 0 && run.lines == QueryUsers();
  });
}

void Users(benchmark::State& state, Store store, bool floor) {
  const AdminSource& source = QueryData(store);
  Installation::Get().Use(source.dsn);
  const std::string sql =
      "SELECT m.user_id, COUNT(*) FROM wk_memberships m JOIN wk_groups g ON g.id = m.group_id "
      "WHERE g.group_type = 3 GROUP BY m.user_id ORDER BY m.user_id";
  TimeEach(state, nullptr, [&] {
    Spawned run = floor ? RunClient(source, sql) : RunTool({"users"});
    return run.status == 0 && run.lines == QueryUsers();
  });
}

// One grant by one process of the tool, or of the store's client inserting the same row, to a
// user who holds nothing yet (a new one at each run, counted past the query data's users).
void GrantOne(benchmark::State& state, Store store, bool floor) {
  static std::optional<AdminSource> made[2];
  static int next[2] = {0, 0};
  const int which = store == Store::kSqlite ? 0 : 1;
  if (!made[which]) made[which] = MakeSource("admin_single", store);
  const AdminSource& source = *made[which];
  Installation::Get().Use(source.dsn);
  auto [plugin, menu] = FunctionAt(0);
  TimeEach(state, nullptr, [&] {
    const std::string user = std::to_string(1 + next[which]++);
    Spawned run =
        floor ? RunClient(source, "INSERT INTO wk_memberships (user_id, group_id) VALUES (" + user +
                                      ", (SELECT id FROM wk_groups WHERE workflow_id = '" +
                                      HeldByAllKey() + "' ORDER BY id LIMIT 1))")
              : RunTool({"grant", user, PluginName(plugin), std::to_string(menu)});
    return run.status == 0;
  });
}

void ToolStart(benchmark::State& state, bool floor) {
  TimeEach(state, nullptr, [&] {
    Spawned run = floor ? Run({"sqlite3", "-version"}) : RunTool({"--version"});
    return run.status == 0 && run.lines >= 1;
  });
}

void AddProcessCase(const std::string& name, std::function<void(benchmark::State&)> body) {
  benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { body(state); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

void RegisterFor(Store store) {
  const std::string prefix = std::string("admin/") + StoreName(store) + "/";
  const auto& add = AddProcessCase;
  const std::string grant =
      prefix + "grant_file/lines:" + std::to_string(GrantFileUsers() * kFunctionsPerUser);
  add(grant, [store](benchmark::State& state) { GrantFile(state, store); });
  add(grant + "/floor", [store](benchmark::State& state) { GrantFileFloor(state, store); });
  const std::string members = prefix + "members/users:" + std::to_string(QueryUsers());
  add(members, [store](benchmark::State& state) { Members(state, store, false); });
  add(members + "/floor", [store](benchmark::State& state) { Members(state, store, true); });
  const std::string users = prefix + "users/users:" + std::to_string(QueryUsers()) +
                            "/functions:" + std::to_string(kFunctionsPerUser);
  add(users, [store](benchmark::State& state) { Users(state, store, false); });
  add(users + "/floor", [store](benchmark::State& state) { Users(state, store, true); });
  add(prefix + "grant_one", [store](benchmark::State& state) { GrantOne(state, store, false); });
  add(prefix + "grant_one/floor",
      [store](benchmark::State& state) { GrantOne(state, store, true); });
}

}  // namespace

void RegisterMembershipAdminBenchmarks() {
  AddProcessCase("admin/tool_start", [](benchmark::State& state) { ToolStart(state, false); });
  AddProcessCase("admin/tool_start/floor", [](benchmark::State& state) { ToolStart(state, true); });
  RegisterFor(Store::kSqlite);
#ifdef ZANDRIK_BENCH_POSTGRESQL
  if (PgServerFromEnvironment()) RegisterFor(Store::kPostgresql);
#endif
}

}  // namespace zandrik::bench
