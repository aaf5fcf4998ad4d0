// zandrik register as busy sites run it: four processes on one catalogue and one data source
// at once end in the state of one run, and a run killed midway is completed by the next to the
// state of one uninterrupted run, codes included.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "generated_catalogue.h"

namespace zandrik::testing {
namespace {

constexpr int kClasses = 5, kPlugins = 10, kEntries = 100;
constexpr int kAllEntries = kClasses * kPlugins * kEntries;

struct Node {
  std::string code, key, name;
  int level = 0;
};

class ConcurrentRegisterTest : public BackendCliTest {
 protected:
  void SetUp() override {
    BackendCliTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(Setup().status, 0);
    app_ = WriteCatalogue(GeneratedCatalogue(kClasses, kPlugins, kEntries));
  }

  std::unique_ptr<qirra::db::testing::RawDatabase> Raw() const {
    return qirra::db::testing::RawDatabase::Open(store(), "perm.db");
  }

  std::vector<Node> Nodes() const {
    std::istringstream lines(
        Raw()->Rows("SELECT code, workflow_id, name, level FROM wk_groups ORDER BY code"));
    std::vector<Node> nodes;
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
      if (fields.size() != 4) {
        ADD_FAILURE() << "unreadable: " << line;
        continue;
      }
      nodes.push_back({fields[0], fields[1], fields[2], std::stoi(fields[3])});
    }
    return nodes;
  }

  long Rows() const {
    std::string count = Raw()->Text("SELECT count(*) FROM \"FUN_PERMISSIONS\"");
    return count.empty() || count[0] == '<' ? -1 : std::stol(count);
  }

  // The tree of one run, told by keys: one node a key at each level, each under the node that
  // the catalogue puts it under, every entry with its row.
  void ExpectOneRunsTree() const {
    std::vector<Node> nodes = Nodes();
    std::map<std::string, const Node*> byCode;
    std::set<std::pair<int, std::string>> keys;
    std::map<int, int> levels;
    for (const Node& node : nodes) {
      byCode[node.code] = &node;
      ++levels[node.level];
      EXPECT_TRUE(keys.insert({node.level, node.key}).second)
          << "two nodes of key " << node.key << " at level " << node.level;
    }
    EXPECT_EQ(levels, (std::map<int, int>{
                          {1, 1}, {2, kClasses}, {3, kClasses * kPlugins}, {4, kAllEntries}}));
    for (const Node& node : nodes) {
      if (node.level == 1) continue;
      auto parent = byCode.find(node.code.substr(0, node.code.size() - 6));
      ASSERT_NE(parent, byCode.end()) << "no parent for " << node.code;
      const Node& above = *parent->second;
      EXPECT_EQ(above.level, node.level - 1) << node.code;
      if (node.level == 3) {
        std::string classKey = "c";  // appended: GCC 12 warns wrongly of overlapping copies
        classKey += std::to_string((std::stoi(node.key) - 1) / kPlugins);
        EXPECT_EQ(above.key, classKey);
      }
      if (node.level == 4) {
        EXPECT_EQ(above.key, std::to_string(std::stoi(node.key) / 100000));
      }
    }
    EXPECT_EQ(Rows(), kAllEntries);
  }

  std::string app_;
};

TEST_P(ConcurrentRegisterTest, FourProcessesAtOnceLeaveTheTreeOfOneRun) {
  constexpr int kProcesses = 4;
  std::vector<RunResult> results(kProcesses);
  std::vector<std::thread> runs;
  for (int i = 0; i < kProcesses; ++i)
    runs.emplace_back([&, i] { results[i] = Zandrik({"register", "--app-dir", app_}); });
  for (std::thread& run : runs) run.join();
  for (const RunResult& result : results) EXPECT_EQ(result.status, 0) << result.err;
  ExpectOneRunsTree();
}

TEST_P(ConcurrentRegisterTest, ARunKilledMidwayIsCompletedToTheStateOfOneRun) {
  ASSERT_EQ(Zandrik({"register", "--app-dir", app_}).status, 0);
  const std::vector<Node> whole = Nodes();

  // On a loaded machine the run can end between two polls before the kill reaches it; such a
  // try proves nothing and is made again from nothing.
  bool killedMidway = false;
  for (int attempt = 0; attempt < 5 && !killedMidway; ++attempt) {
    for (const char* table : {"\"FUN_PERMISSIONS\"", "wk_groups", "wk_code_sequences"})
      ASSERT_EQ(Raw()->Exec(std::string("DELETE FROM ") + table),
                qirra::db::testing::RawResult::kOk);
    CoProcess killed(CliPath(), {"--config-dir", dir().path(), "register", "--app-dir", app_},
                     {dir().path(), "", {{"QIRRA_CONFIG_DIR", std::nullopt}}});
    long seen = 0;
    for (int polls = 0; polls < 6000 && seen < kAllEntries / 4; ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      seen = Rows();
    }
    killed.Kill();
    int status = killed.Finish();
    if (status == 0) continue;
    ASSERT_EQ(status, CoProcess::kKilledStatus);
    killedMidway = Rows() < kAllEntries;
  }
  ASSERT_TRUE(killedMidway) << "each run ended before it was killed";

  RunResult rerun = Zandrik({"register", "--app-dir", app_});
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  std::vector<Node> after = Nodes();
  ASSERT_EQ(after.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(after[i].code, whole[i].code) << "node " << i << ", key " << whole[i].key;
    EXPECT_EQ(after[i].key, whole[i].key) << "node " << i;
    if (HasFailure()) break;
  }
  EXPECT_EQ(Rows(), kAllEntries);
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(ConcurrentRegisterTest);
ZANDRIK_INSTANTIATE_CLI_THROUGH_POOLER(ConcurrentRegisterTest);

}  // namespace
}  // namespace zandrik::testing
