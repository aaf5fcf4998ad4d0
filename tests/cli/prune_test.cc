// prune: the rows that register reports as stale, the nodes that go with them and their
// memberships, listed, and deleted only with --yes; nodes that current entries need stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

// examples/app without REPORT 9 and without the plug-in UserAdmin (its class stays, empty).
constexpr char kSmallerCatalogue[] =
    "<?xml version='1.0' encoding='GBK'?><root>"
    "<FunClass name='report' demo='r'><Plugin name='Report' demo='r' ID='12'>"
    "<Menu name='a' ID='7'/><Menu name='b' ID='8'/></Plugin>"
    "<Plugin name='Chart' demo='c' ID='13'><Menu name='n' ID='1'/><Menu name='e' ID='2'/>"
    "</Plugin></FunClass><FunClass name='system' demo='s'/></root>";

// Fixture in which the database knows more than the catalogue: the sample is registered in full,
// then app_ becomes the folder of the smaller catalogue that prune compares it with.
class PruneTest : public BackendCliTest {
 protected:
  void SetUp() override {
    BackendCliTest::SetUp();
    // A skip in the base SetUp only leaves that function, so this one has to return as well, or
    // the sample would be set up for a skipped backend.
    if (IsSkipped()) return;
    SetUpSample();
    // The first two grants are on entries the smaller catalogue lacks, the third on one it keeps.
    // They come before any pruning, while all three entries are still registered.
    ASSERT_EQ(Zandrik({"grant", "7", "REPORT", "9"}).status, 0);
    ASSERT_EQ(Zandrik({"grant", "8", "USERADMIN", "1"}).status, 0);
    ASSERT_EQ(Zandrik({"grant", "7", "CHART", "1"}).status, 0);
    app_ = WriteCatalogue(kSmallerCatalogue);
  }
  std::string app_;
};

TEST_P(PruneTest, ListsWithoutYesAndDeletesWithIt) {
  const std::string before = State();
  RunResult listed = Zandrik({"prune", "--app-dir", app_, "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  nlohmann::json plan = nlohmann::json::parse(listed.out);
  EXPECT_EQ(plan["deleted"], false);
  EXPECT_EQ(plan["stale_rows"].size(), 4u) << plan.dump();  // REPORT 9, USERADMIN 1 to 3
  std::set<std::string> keys;
  for (const nlohmann::json& node : plan["stale_nodes"]) keys.insert(node["key"]);
  // A menu node's key is the plug-in's ID followed by the menu's ID in five digits: 12 and 9 give
  // 1200009. Key 20 is the plug-in node of UserAdmin, stale because none of its menus is left. The
  // set makes the order of the list irrelevant.
  EXPECT_EQ(keys, (std::set<std::string>{"1200009", "2000001", "2000002", "2000003", "20"}));
  // The array is compared in order, and user 7's membership in CHART 1 must not be in it.
  EXPECT_EQ(plan["memberships"],
            nlohmann::json::parse(R"([{"user":7,"key":"1200009"},{"user":8,"key":"2000001"}])"));
  EXPECT_EQ(State(), before) << "nothing is deleted without --yes";
  EXPECT_NE(Zandrik({"prune", "--app-dir", app_}).out.find("run it again with --yes"),
            std::string::npos);

  RunResult pruned = Zandrik({"prune", "--app-dir", app_, "--yes"});
  ASSERT_EQ(pruned.status, 0) << pruned.err;
  // The counts are those of the listing above: 4 rows, 5 nodes and 2 memberships.
  EXPECT_NE(pruned.out.find("deleted 4 rows, 5 nodes, 2 memberships"), std::string::npos)
      << pruned.out;
  nlohmann::json again = nlohmann::json::parse(Zandrik({"prune", "--app-dir", app_, "--json"}).out);
  EXPECT_TRUE(again["stale_rows"].empty() && again["stale_nodes"].empty()) << again.dump();
  nlohmann::json registered =
      nlohmann::json::parse(Zandrik({"register", "--app-dir", app_, "--json"}).out);
  EXPECT_TRUE(registered["stale"].empty()) << registered.dump();
  // The class node of the emptied class, the root and every current entry stay.
  const std::string tree = Zandrik({"tree"}).out;
  EXPECT_NE(tree.find("SYSTEM"), std::string::npos) << tree;
  // The space after 20 keeps the search from matching a longer key such as 2000001.
  EXPECT_EQ(tree.find("key 20 "), std::string::npos) << tree;
  EXPECT_EQ(Zandrik({"check", "7", "CHART", "1"}).out, "allowed\n");
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "9"}).out, "refused\n");
  nlohmann::json log = nlohmann::json::parse(Zandrik({"log", "--json"}).out)["changes"];
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const nlohmann::json& e) { return e["change"] == "pruned"; }));
  // The comparison must come out false, so the line has to be there: a membership that goes with
  // its node is logged as revoked for its user.
  EXPECT_EQ(
      Zandrik({"log", "--user", "8"}).out.find("revoked  user 8  key 2000001") == std::string::npos,
      false);
}

// Each run passes --yes, so only the refusal itself protects the data. A catalogue that parses but
// has no entries would otherwise make every row stale. One comparison of the state at the end
// covers all three runs.
TEST_P(PruneTest, BadInputDeletesNothing) {
  dir().Write("empty/XMLS/FUN_LIST.XML", "<?xml version='1.0'?><root/>");
  const std::string empty = dir().File("empty");
  const std::string before = State();
  RunResult nothing = Zandrik({"prune", "--app-dir", empty, "--yes"});
  EXPECT_EQ(nothing.status, 2);
  EXPECT_TRUE(OneMessage(nothing, "registers no entry"));
  RunResult noDir = Zandrik({"prune", "--yes"});
  EXPECT_EQ(noDir.status, 2);
  RunResult missing = Zandrik({"prune", "--app-dir", dir().File("nowhere"), "--yes"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_TRUE(OneMessage(missing, "no catalogue"));
  EXPECT_EQ(State(), before);
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(PruneTest);

}  // namespace
}  // namespace zandrik::testing
