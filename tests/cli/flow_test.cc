// The tool as a user runs it, from an empty folder to a granted and revoked function.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

class FlowTest : public CliTest {};

TEST_F(FlowTest, SetupRegisterGrantCheckRevoke) {
  RunResult setup = Zandrik({"setup", "--sqlite", dir().File("perm.db")});
  ASSERT_EQ(setup.status, 0) << setup.err;
  EXPECT_EQ(setup.err, "");

  RunResult registered = Zandrik({"register", "--app-dir", ExampleAppDir()});
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_NE(registered.out.find("rows of FUN_PERMISSIONS: 0 before, 8 after: 8 added, 0 changed"),
            std::string::npos)
      << registered.out;
  EXPECT_NE(registered.out.find("nodes of the function tree: 0 before, 14 after: 14 added"),
            std::string::npos)
      << registered.out;

  // 打开报表 of REPORT: plug-in 12, menu 7.
  RunResult grant = Zandrik({"grant", "7", "1200007"});
  ASSERT_EQ(grant.status, 0) << grant.err;
  EXPECT_NE(grant.out.find("打开报表"), std::string::npos) << grant.out;

  RunResult allowed = Zandrik({"check", "7", "REPORT", "7"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_EQ(allowed.out, "allowed\n");
  EXPECT_EQ(Zandrik({"check", "7", "report", "7"}).out, "allowed\n") << "ASCII case is ignored";

  RunResult neighbour = Zandrik({"check", "7", "REPORT", "8"});
  EXPECT_EQ(neighbour.status, 1);
  EXPECT_EQ(neighbour.out, "refused\n");
  RunResult otherUser = Zandrik({"check", "8", "REPORT", "7"});
  EXPECT_EQ(otherUser.status, 1);
  EXPECT_EQ(otherUser.out, "refused\n");

  RunResult groups = Zandrik({"groups", "7"});
  ASSERT_EQ(groups.status, 0) << groups.err;
  EXPECT_EQ(groups.out, "打开报表  key 1200007  code 3000001000001000001000001\n");

  RunResult revoke = Zandrik({"revoke", "7", "1200007"});
  ASSERT_EQ(revoke.status, 0) << revoke.err;
  RunResult refused = Zandrik({"check", "7", "REPORT", "7"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "refused\n");
  EXPECT_NE(Zandrik({"groups", "7"}).out.find("holds no function"), std::string::npos);
}

TEST_F(FlowTest, GrantTwiceAndRevokeOfANonMemberChangeNothing) {
  SetUpSample();
  ASSERT_EQ(Zandrik({"grant", "7", "1300002"}).status, 0);
  std::string before = DirectoryState(dir().path());
  RunResult again = Zandrik({"grant", "7", "1300002"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("already holds"), std::string::npos) << again.out;
  RunResult notMember = Zandrik({"revoke", "9", "1300002"});
  EXPECT_EQ(notMember.status, 0);
  EXPECT_NE(notMember.out.find("nothing changed"), std::string::npos) << notMember.out;
  EXPECT_EQ(DirectoryState(dir().path()), before);
}

TEST_F(FlowTest, AnUnknownKeyIsRefusedAndWritesNothing) {
  SetUpSample();
  std::string before = DirectoryState(dir().path());
  for (const char* command : {"grant", "revoke"}) {
    RunResult result = Zandrik({command, "7", "999"});
    EXPECT_EQ(result.status, 1) << command;
    EXPECT_TRUE(OneMessage(result, "no node of the function tree has the key '999'")) << command;
  }
  RunResult empty = Zandrik({"grant", "7", ""});
  EXPECT_EQ(empty.status, 2);
  EXPECT_TRUE(OneMessage(empty, "KEY is empty"));
  EXPECT_EQ(DirectoryState(dir().path()), before);
}

TEST_F(FlowTest, GrantingAPluginNodeAllowsNoneOfItsEntries) {
  SetUpSample();
  RunResult grant = Zandrik({"grant", "7", "12"});
  ASSERT_EQ(grant.status, 0) << grant.err;
  EXPECT_TRUE(OneMessage(grant, "no menu entry's node"));
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).status, 1);
}

TEST_F(FlowTest, ASecondRegistrationChangesNothingAndARenameChangesInPlace) {
  SetUpSample();
  RunResult again = Zandrik({"register", "--app-dir", ExampleAppDir()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("8 before, 8 after: 0 added, 0 changed"), std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find("14 before, 14 after: 0 added, 0 changed"), std::string::npos)
      << again.out;

  std::string app = WriteCatalogue(
      "<?xml version='1.0' encoding='GB2312'?>"
      "<root><FunClass name='report' demo='\xB1\xA8\xB1\xED\xC0\xE0'>"     // 报表类
      "<P name='Report' demo='\xB1\xA8\xB1\xED\xB2\xE5\xBC\xFE' ID='12'>"  // 报表插件
      "<M name='Open' ID='7'/></P></FunClass></root>");
  RunResult renamed = Zandrik({"register", "--app-dir", app});
  ASSERT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_NE(renamed.out.find("8 before, 8 after: 0 added, 1 changed"), std::string::npos)
      << renamed.out;
  EXPECT_NE(renamed.out.find("14 before, 14 after: 0 added, 1 changed"), std::string::npos)
      << renamed.out;
  EXPECT_NE(
      renamed.out.find("changed node 打开报表  key 1200007  code 3000001000001000001000001 -> "
                       "Open  key 1200007  code 3000001000001000001000001"),
      std::string::npos)
      << renamed.out;
}

TEST_F(FlowTest, TreeAsTextAndAsJson) {
  SetUpSample();
  RunResult text = Zandrik({"tree"});
  ASSERT_EQ(text.status, 0) << text.err;
  std::vector<std::string> lines = Lines(text.out);
  ASSERT_EQ(lines.size(), 14u) << text.out;
  EXPECT_EQ(lines[0], "系统功能  code 3000001");
  EXPECT_EQ(lines[1], "├── REPORT  key 报表类  code 3000001000001");
  EXPECT_EQ(lines[3], "│   │   ├── 打开报表  key 1200007  code 3000001000001000001000001");
  EXPECT_EQ(lines[13], "        └── 重置密码  key 2000003  code 3000001000002000001000003");

  RunResult json = Zandrik({"tree", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json tree = nlohmann::json::parse(json.out);
  EXPECT_EQ(tree["name"], "系统功能");
  EXPECT_EQ(tree["level"], 1);
  ASSERT_EQ(tree["children"].size(), 2u);
  const nlohmann::json& report = tree["children"][0]["children"][0];
  EXPECT_EQ(report["name"], "报表插件");
  EXPECT_EQ(report["key"], "12");
  ASSERT_EQ(report["children"].size(), 3u);
  EXPECT_EQ(report["children"][2]["key"], "1200009");
  EXPECT_EQ(report["children"][2]["children"].size(), 0u);
}

TEST_F(FlowTest, AnEmptyDirectoryHasNoTree) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db")}).status, 0);
  EXPECT_EQ(Zandrik({"tree", "--json"}).out, "null\n");
  RunResult text = Zandrik({"tree"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("no function tree yet"), std::string::npos);
}

TEST_F(FlowTest, SetupWritesCodePage936SettingsAndKeepsAnExistingSetup) {
  RunResult setup = Zandrik({"setup", "--sqlite", dir().File("perm.db"), "--dsn", "central"});
  ASSERT_EQ(setup.status, 0) << setup.err;
  // [数据源] 名称 = central, in code page 936.
  EXPECT_EQ(ReadFile(dir().File("qirraconfig.ini")),
            "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6 = central\n");
  EXPECT_NE(ReadFile(dir().File("datasources.ini"))
                .find("[central]\ndriver = sqlite\npath = " + dir().File("perm.db") + "\n"),
            std::string::npos);

  std::string before = DirectoryState(dir().path());
  RunResult again = Zandrik({"setup", "--sqlite", dir().File("other.db")});
  EXPECT_EQ(again.status, 2);
  EXPECT_TRUE(OneMessage(again, "add --force"));
  EXPECT_EQ(DirectoryState(dir().path()), before);

  RunResult forced = Zandrik({"setup", "--sqlite", dir().File("other.db"), "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(ReadFile(dir().File("datasources.ini")).find("[perm]"), std::string::npos);
  EXPECT_EQ(Zandrik({"doctor"}).status, 0);
}

TEST_F(FlowTest, SetupWithAChineseDataSourceName) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db"), "--dsn", "权限库"}).status, 0);
  EXPECT_EQ(ReadFile(dir().File("qirraconfig.ini")),
            "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6 = \xC8\xA8\xCF\xDE\xBF\xE2\n");
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("[权限库]"), std::string::npos) << doctor.out;
}

TEST_F(FlowTest, SetupRefusesNamesThatTheSettingsFilesCannotHold) {
  for (const char* name : {"", " perm", "perm ", "a]b", "a=b", "\"q\"", ";c", "a\nb"}) {
    RunResult result = Zandrik({"setup", "--sqlite", dir().File("perm.db"), "--dsn", name});
    EXPECT_EQ(result.status, 2) << "[" << name << "]";
    EXPECT_TRUE(OneMessage(result, "cannot be a data-source name")) << "[" << name << "]";
  }
  RunResult noFolder = Zandrik({"setup", "--sqlite", dir().File("missing/perm.db")});
  EXPECT_EQ(noFolder.status, 2);
  EXPECT_TRUE(OneMessage(noFolder, "does not exist"));
  EXPECT_EQ(DirectoryState(dir().path()), "");
}

TEST_F(FlowTest, InitDbIsIdempotentAndKeepsRows) {
  SetUpSample();
  std::string before = DirectoryState(dir().path());
  RunResult first = Zandrik({"init-db"});
  ASSERT_EQ(first.status, 0) << first.err;
  RunResult named = Zandrik({"init-db", "perm"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(DirectoryState(dir().path()), before);

  RunResult unknown = Zandrik({"init-db", "nosuch"});
  EXPECT_EQ(unknown.status, 3);
  EXPECT_TRUE(OneMessage(unknown, "data source [nosuch] is not described in"));
}

TEST_F(FlowTest, InitDbCreatesAMissingDatabase) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db")}).status, 0);
  std::filesystem::remove(dir().File("perm.db"));
  EXPECT_EQ(Zandrik({"doctor"}).status, 3);
  ASSERT_EQ(Zandrik({"init-db"}).status, 0);
  EXPECT_EQ(Zandrik({"doctor"}).status, 0);
}

TEST_F(FlowTest, RegisterUnderKindThreeWritesNothing) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db")}).status, 0);
  dir().Write("datasources.ini", "[perm]\ndriver = sqlite\npath = perm.db\nkind = 3\n");
  std::string before = DirectoryState(dir().path());
  RunResult result = Zandrik({"register", "--app-dir", ExampleAppDir()});
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(OneMessage(result, "is of kind 3: registration writes nothing"));
  EXPECT_EQ(DirectoryState(dir().path()), before);
  // Checks are allowed there, whoever asks.
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n");
}

TEST_F(FlowTest, RegisterNeedsAReadableCatalogue) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db")}).status, 0);
  std::string before = DirectoryState(dir().path());
  RunResult missing = Zandrik({"register", "--app-dir", dir().File("nowhere")});
  EXPECT_EQ(missing.status, 3);
  EXPECT_TRUE(OneMessage(missing, "no catalogue: " + dir().File("nowhere/XMLS/FUN_LIST.XML")));
  std::string app = WriteCatalogue("<root><FunClass name='a'>");
  RunResult broken = Zandrik({"register", "--app-dir", app});
  EXPECT_EQ(broken.status, 3);
  EXPECT_TRUE(OneMessage(broken, "cannot be read as XML"));
  std::filesystem::remove_all(dir().File("app"));
  EXPECT_EQ(DirectoryState(dir().path()), before);
}

TEST_F(FlowTest, RegisterReadsTheCurrentDirectoryByDefault) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db")}).status, 0);
  std::filesystem::copy(ExampleAppDir() + "/XMLS", dir().File("XMLS"));
  RunResult registered = Zandrik({"register"});
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_NE(registered.out.find("8 added"), std::string::npos) << registered.out;
}

}  // namespace
}  // namespace zandrik::testing
