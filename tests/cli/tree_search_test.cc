// tree PLUGIN and tree --find TEXT through the built tool, on each backend.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

// Runs the tool's tree command on the sample data that SetUpSample puts in place, and compares its
// text lines and its JSON with fixed expectations. One test asks for the subtree of a single
// plug-in, the other searches nodes with --find. Both are parameterised, and the macro at the end
// runs them on the backends. Each calls SetUpSample first, since the runs after it read that data.
class TreeSearchTest : public BackendCliTest {};

TEST_P(TreeSearchTest, OnePluginsSubtreeUnderItsPath) {
  SetUpSample();
  // One plug-in is asked for in three ways: by the PLUGIN text of its entries in lower case, by
  // the name of its node and by its key. All three must print the same five lines.
  for (const char* plugin : {"chart", "图表插件", "13"}) {
    RunResult text = Zandrik({"tree", plugin});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(Lines(text.out),
              (std::vector<std::string>{
                  "系统功能  code 3000001", "└── REPORT  key 报表类  code 3000001000001",
                  "    └── 图表插件  key 13  code 3000001000001000002",
                  "        ├── 新建图表  CHART 1  key 1300001  code 3000001000001000002000001",
                  "        └── 编辑图表  CHART 2  key 1300002  code 3000001000001000002000002"}))
        << plugin;
  }
  RunResult json = Zandrik({"tree", "UserAdmin", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json tree = nlohmann::json::parse(json.out);
  // The size is asserted because the lines below index into the array. One child here means that
  // branches leading to other plug-ins are left out.
  ASSERT_EQ(tree["children"].size(), 1u);
  EXPECT_EQ(tree["children"][0]["name"], "SYSTEM");
  EXPECT_EQ(tree["children"][0]["children"][0]["children"].size(), 3u);

  // A plug-in that is not in the tree is a failed request with status 1, not bad usage with status
  // 2.
  RunResult unknown = Zandrik({"tree", "NOSUCH"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(OneMessage(unknown, "no plug-in 'NOSUCH' in the function tree"));
}

TEST_P(TreeSearchTest, FindListsEachMatchAfterItsPath) {
  SetUpSample();
  // The REPORT group matches through its key 报表类, as its name does not hold the text. 图表插件 under
  // the same group shares only one character with it and stays out.
  RunResult byName = Zandrik({"tree", "--find", "报表"});
  ASSERT_EQ(byName.status, 0) << byName.err;
  EXPECT_EQ(Lines(byName.out),
            (std::vector<std::string>{
                "系统功能 / REPORT  key 报表类  code 3000001000001",
                "系统功能 / REPORT / 报表插件  key 12  code 3000001000001000001",
                "系统功能 / REPORT / 报表插件 / 打开报表  REPORT 7  key 1200007  code "
                "3000001000001000001000001",
                "系统功能 / REPORT / 报表插件 / 打印报表  REPORT 8  key 1200008  code "
                "3000001000001000001000002",
                "系统功能 / REPORT / 报表插件 / 导出报表  REPORT 9  key 1200009  code "
                "3000001000001000001000003"}));
  // The keys must come in this order. "1300" is matched as a part of 1300001 and 1300002, while
  // key 13 is too short to hold it. A search without hits still exits with 0 and gives an empty
  // list.
  struct Case {
    const char* text;
    std::vector<std::string> keys;
  } cases[] = {
      {"useradmin 2", {"2000002"}},             // PLUGIN MENU
      {"1300", {"1300001", "1300002"}},         // key
      {"Chart", {"13", "1300001", "1300002"}},  // plug-in name, of a plug-in node by its entries
      {"nothing like it", {}},
  };
  for (const Case& c : cases) {
    RunResult json = Zandrik({"tree", "--find", c.text, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json found = nlohmann::json::parse(json.out);
    EXPECT_EQ(found["find"], c.text);
    std::vector<std::string> keys;
    for (const nlohmann::json& match : found["hits"]) keys.push_back(match["group"]["key"]);
    EXPECT_EQ(keys, c.keys) << c.text;
  }
  nlohmann::json one =
      nlohmann::json::parse(Zandrik({"tree", "--find", "USERADMIN 3", "--json"}).out);
  // The ancestors run from the top level down to the parent, without the hit itself.
  EXPECT_EQ(one["hits"][0]["ancestors"], (nlohmann::json{"系统功能", "SYSTEM", "用户管理插件"}));
  EXPECT_EQ(one["hits"][0]["group"]["name"], "重置密码");
  EXPECT_NE(Zandrik({"tree", "--find", "zzz"})
                .out.find("no node's name, key, plug-in or PLUGIN MENU holds 'zzz'"),
            std::string::npos);
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(TreeSearchTest);

}  // namespace
}  // namespace zandrik::testing
