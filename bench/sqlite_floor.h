// The floors: the work that each benchmarked operation has to do, written directly against
// SQLite, on a connection opened as the data-access library opens its own (WAL, 5 s busy
// timeout, synchronous=NORMAL). Each figure of the library is reported beside the floor of the
// same work measured in the same run.
//
// Every statement is prepared once and rewound after each use, so that, as in the library,
// each lookup takes its own read lock and no read transaction stays open between lookups.
//
// The floors know the storage that they write and read: the table FUN_PERMISSIONS and the
// group directory's tables wk_groups, wk_memberships and wk_code_sequences (their layout is
// platform/wk/src/schema_sqlite.cc's). A failure throws (installation.h's Fail).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue_shape.h"
#include "registration_walk.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zandrik::bench {

// One connection to a database file, closed when the object goes.
class FloorConnection {
 public:
  explicit FloorConnection(const std::string& path);
  ~FloorConnection();
  FloorConnection(const FloorConnection&) = delete;
  FloorConnection& operator=(const FloorConnection&) = delete;

  sqlite3* get() const { return db_; }
  void Exec(const char* sql);
  // A statement prepared once; finalized with the connection.
  sqlite3_stmt* Prepare(const char* sql);

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// The decimal value of a text, by the same rule as the library's (leading white space, a
// sign, digits; clamped to 32 bits).
std::int32_t FloorDecimalValue(std::string_view text);

using FunctionSet = std::unordered_map<std::int32_t, int>;

// The floor of _FunPvInitObj: the user's function numbers (above 0) read with one reused
// statement into a hash map.
class UserFunctionsFloor {
 public:
  explicit UserFunctionsFloor(FloorConnection& connection);
  void Load(std::int32_t userId, FunctionSet& out);

 private:
  sqlite3_stmt* query_;
};

// The cached check's floor: the row's WORKFLOWID read with one reused statement, converted,
// and looked up in a hash map of the user's function numbers.
class CachedCheckFloor {
 public:
  CachedCheckFloor(const std::string& path, std::int32_t userId);
  // 1 when the row of (plug-in name, menu id) carries a number the user holds.
  int Check(std::string_view upperPluginName, std::int32_t menuId);

 private:
  FloorConnection connection_;
  sqlite3_stmt* lookup_;
  FunctionSet functions_;
};

// The one-shot check's floor: one prepared query joining the row to the user's memberships.
class OneShotFloor {
 public:
  explicit OneShotFloor(const std::string& path);
  int Check(std::int32_t userId, std::string_view upperPluginName, std::string_view menuId);

 private:
  FloorConnection connection_;
  sqlite3_stmt* query_;
};

// Commits something, so that the next call finds that the database has committed since its
// last one: a row of a table of the benchmarks' own (bench_commits); a change to the group
// directory's memberships, a membership of a user of its own in the first group added and
// removed in turn; or a change to its groups: a group of no user's made each time, or the last
// group's name lengthened and shortened in turn.
class Committer {
 public:
  enum class What { kOwnTable, kMemberships, kNewGroup, kGroupRecord };
  Committer(const std::string& path, What what);
  void Commit();

 private:
  FloorConnection connection_;
  sqlite3_stmt* statements_[2];
  int next_ = 0;
};

void RegisterFloor(const std::string& path, const CatalogueShape& shape, FloorWrites writes);

// Loads `shape`'s rows into FUN_PERMISSIONS in one transaction (no nodes): the large table.
void LoadRowsDirectly(const std::string& path, const CatalogueShape& shape);

// Copies the write-ahead log into the database file and empties it, as SQLite's own
// checkpoints do over time: a data set then is read as a settled database is.
void SettleDatabase(const std::string& path);

// The number of rows of `table` (a name of the benchmarks' own, never outside text).
std::int64_t CountRows(const std::string& path, const char* table);

// Every row of FUN_PERMISSIONS and of the directory's tables, a line each, in the order in
// which they were written: to compare what two registrations wrote.
std::string DumpRegistration(const std::string& path);

}  // namespace zandrik::bench
