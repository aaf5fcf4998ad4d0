// The tool as a user runs it, from an empty folder to a granted and revoked function, on each
// backend; and what setup writes and refuses.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "file_state.h"
#include "qirra/os.h"

namespace zandrik::testing {
namespace {

// Runs the command-line tool through Zandrik() and judges each run by its exit status, its output
// and what it leaves in the database and the settings files. The tests share the fixture's folder
// and store: setup writes the settings, register fills the permission table and the function tree,
// and grant, revoke, check and groups work on what those steps left behind, so the order of calls
// within a test matters. A step that later ones depend on is an ASSERT, other findings are
// EXPECTs. To prove that a command writes nothing, a test takes a snapshot with State() or
// DirectoryState() beforehand and compares it afterwards.
class FlowTest : public BackendCliTest {};
// Takes no backend parameter: its tests name their own SQLite files on the command line, so they
// can have several databases in one folder and switch between them.
class SqliteSetupTest : public CliTest {};
// Has the same base as FlowTest but a suite name of its own, which lets the end of the file
// instantiate it for PostgreSQL alone.
class PostgresqlSetupTest : public BackendCliTest {};

// Walks one function through its whole life. The counts follow from the example catalogue: 8
// entries give 8 rows, and 14 nodes are the root, 2 classes, 3 plug-ins and the 8 entries.
TEST_P(FlowTest, SetupRegisterGrantCheckRevoke) {
  RunResult setup = Setup();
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
  // A failed grant would make each later check fail as well, so the test stops here with the
  // tool's own message.
  ASSERT_EQ(grant.status, 0) << grant.err;
  EXPECT_NE(grant.out.find("打开报表"), std::string::npos) << grant.out;

  RunResult allowed = Zandrik({"check", "7", "REPORT", "7"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_EQ(allowed.out, "allowed\n");
  EXPECT_EQ(Zandrik({"check", "7", "report", "7"}).out, "allowed\n") << "ASCII case is ignored";

  // The grant must reach one menu of one user. Menu 8 of the same plug-in and the same menu for
  // user 8 are each one step away, and both must be refused, with status 1 as the answer "no" and
  // not as an error.
  RunResult neighbour = Zandrik({"check", "7", "REPORT", "8"});
  EXPECT_EQ(neighbour.status, 1);
  EXPECT_EQ(neighbour.out, "refused\n");
  RunResult otherUser = Zandrik({"check", "8", "REPORT", "7"});
  EXPECT_EQ(otherUser.status, 1);
  EXPECT_EQ(otherUser.out, "refused\n");

  RunResult groups = Zandrik({"groups", "7"});
  ASSERT_EQ(groups.status, 0) << groups.err;
  // The key is the plug-in ID times 100000 plus the menu ID: 12 and 7 give 1200007. The code grows
  // by six digits a level: 3000001 for the root, then 000001 three times for the first class, its
  // first plug-in and that plug-in's first entry.
  EXPECT_EQ(groups.out, "打开报表  REPORT 7  key 1200007  code 3000001000001000001000001\n");

  RunResult revoke = Zandrik({"revoke", "7", "1200007"});
  ASSERT_EQ(revoke.status, 0) << revoke.err;
  // The same question that was allowed above must now be refused, which shows that revoke took
  // back what grant gave and that no earlier answer lingers.
  RunResult refused = Zandrik({"check", "7", "REPORT", "7"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "refused\n");
  EXPECT_NE(Zandrik({"groups", "7"}).out.find("holds no function"), std::string::npos);
}

// Both commands are idempotent: asking for a state that already holds is a success with status 0
// and a message, not an error.
TEST_P(FlowTest, GrantTwiceAndRevokeOfANonMemberChangeNothing) {
  SetUpSample();
  // The first grant has to come before the snapshot, since it does change the store; only the two
  // calls after it must leave no trace. Key 1300002 is plug-in 13, menu 2.
  ASSERT_EQ(Zandrik({"grant", "7", "1300002"}).status, 0);
  std::string before = State();
  RunResult again = Zandrik({"grant", "7", "1300002"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("already holds"), std::string::npos) << again.out;
  // User 9 was given nothing in this test, so there is no membership to take away.
  RunResult notMember = Zandrik({"revoke", "9", "1300002"});
  EXPECT_EQ(notMember.status, 0);
  EXPECT_NE(notMember.out.find("nothing changed"), std::string::npos) << notMember.out;
  EXPECT_EQ(State(), before);
}

TEST_P(FlowTest, AnUnknownKeyIsRefusedAndWritesNothing) {
  SetUpSample();
  std::string before = State();
  // Both commands look the key up in the tree before they act, so revoke reports an unknown key
  // too instead of passing it off as "nothing changed".
  for (const char* command : {"grant", "revoke"}) {
    RunResult result = Zandrik({command, "7", "999"});
    EXPECT_EQ(result.status, 1) << command;
    EXPECT_TRUE(OneMessage(result, "no node of the function tree has the key '999'")) << command;
  }
  // An empty key is turned down as a wrong argument, with status 2, whereas a well-formed key that
  // no node has gives status 1.
  RunResult empty = Zandrik({"grant", "7", ""});
  EXPECT_EQ(empty.status, 2);
  EXPECT_TRUE(OneMessage(empty, "KEY is empty"));
  EXPECT_EQ(State(), before);
}

// grant and revoke take the function as check takes it: the plug-in in any ASCII case, the
// menu ID as written.
TEST_P(FlowTest, GrantAndRevokeByPluginAndMenu) {
  SetUpSample();
  RunResult grant = Zandrik({"grant", "7", "report", "8"});
  ASSERT_EQ(grant.status, 0) << grant.err;
  EXPECT_EQ(grant.err, "");
  EXPECT_NE(grant.out.find("打印报表 (key 1200008"), std::string::npos) << grant.out;
  // Both halves are needed: menu 8 allowed shows that the pair led to the right node, and menu 7
  // still refused shows that the grant did not widen to the whole plug-in.
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "8"}).status, 0);
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).status, 1);

  RunResult groups = Zandrik({"groups", "7", "--json"});
  ASSERT_EQ(groups.status, 0) << groups.err;
  nlohmann::json held = nlohmann::json::parse(groups.out);
  EXPECT_EQ(held["user"], 7);
  ASSERT_EQ(held["groups"].size(), 1u);
  EXPECT_EQ(held["groups"][0]["key"], "1200008");
  // Levels count from the root as 1, so class is 2, plug-in 3 and menu entry 4.
  EXPECT_EQ(held["groups"][0]["level"], 4);
  // The outer braces make an array and the inner ones its single object. The menu ID comes twice,
  // as a number and as the text it is registered under, because the text is what tells "7" from
  // "07".
  EXPECT_EQ(held["groups"][0]["functions"],
            (nlohmann::json{{{"plugin", "REPORT"}, {"menu", 8}, {"menu_text", "8"}}}));

  ASSERT_EQ(Zandrik({"revoke", "7", "Report", "8"}).status, 0);
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "8"}).status, 1);
  // With nothing held, the groups are an empty array and not null or an absent member, so a reader
  // of the JSON can loop over them without a special case.
  EXPECT_EQ(nlohmann::json::parse(Zandrik({"groups", "7", "--json"}).out)["groups"],
            nlohmann::json::array());

  // Taken after the grant and revoke above, so that it covers just the two refused grants below.
  const std::string before = State();
  RunResult unknown = Zandrik({"grant", "7", "REPORT", "99"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(OneMessage(unknown, "no function 'REPORT 99' is registered"));
  // "07" is another MENUID text than "7", as for check.
  EXPECT_EQ(Zandrik({"grant", "7", "REPORT", "07"}).status, 1);
  EXPECT_EQ(State(), before);
}

// Membership is not inherited down the tree: a check looks for the entry's own node, so holding
// the plug-in node above it opens nothing. The grant still succeeds with status 0, and the message
// has to warn the user.
TEST_P(FlowTest, GrantingAPluginNodeAllowsNoneOfItsEntries) {
  SetUpSample();
  // A plug-in node's key is the bare plug-in ID, here 13, while its entries have keys such as
  // 1300001.
  RunResult grant = Zandrik({"grant", "7", "13"});
  ASSERT_EQ(grant.status, 0) << grant.err;
  EXPECT_TRUE(OneMessage(grant, "is a plug-in node, not a menu node: its membership allows none"));
  EXPECT_EQ(Zandrik({"check", "7", "CHART", "1"}).status, 1);
  // The note names a real entry of that plug-in (a class node's: of its plug-ins), and the
  // grant it names works when followed.
  EXPECT_TRUE(OneMessage(grant, "grant each entry, e.g. 'zandrik grant 7 CHART 1'")) << grant.err;
  // A class node is addressed by its text key. It has no entries directly below it, so the example
  // in the note has to come from one of its plug-ins.
  EXPECT_TRUE(
      OneMessage(Zandrik({"grant", "7", "系统管理类"}), "e.g. 'zandrik grant 7 USERADMIN 1'"));
  // Follows the advice of the first note word for word. The plug-in node is already held at this
  // point, and that must not get in the way.
  ASSERT_EQ(Zandrik({"grant", "7", "CHART", "1"}).status, 0);
  EXPECT_EQ(Zandrik({"check", "7", "CHART", "1"}).status, 0);
}

// Registration compares the catalogue with what is stored and writes only the differences, so
// running it again is harmless.
TEST_P(FlowTest, ASecondRegistrationChangesNothingAndARenameChangesInPlace) {
  SetUpSample();
  RunResult again = Zandrik({"register", "--app-dir", ExampleAppDir()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("8 before, 8 after: 0 added, 0 changed"), std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find("14 before, 14 after: 0 added, 0 changed"), std::string::npos)
      << again.out;

  // This catalogue holds a single entry, yet the totals below stay at 8 and 14, because entries
  // that it leaves out are kept. Class and plug-in are spelled in another case than the stored
  // REPORT, and that must not count as a change.
  std::string app = WriteCatalogue(
      "<?xml version='1.0' encoding='GB2312'?>"
      "<root><FunClass name='report' demo='\xB1\xA8\xB1\xED\xC0\xE0'>"     // 报表类
      "<P name='Report' demo='\xB1\xA8\xB1\xED\xB2\xE5\xBC\xFE' ID='12'>"  // 报表插件
      "<M name='Open' ID='7'/></P></FunClass></root>");
  RunResult renamed = Zandrik({"register", "--app-dir", app});
  ASSERT_EQ(renamed.status, 0) << renamed.err;
  // Only the entry's name differs, so one row and one node change. Nothing is added, since plug-in
  // 12 and menu 7 still give the key 1200007.
  EXPECT_NE(renamed.out.find("8 before, 8 after: 0 added, 1 changed"), std::string::npos)
      << renamed.out;
  EXPECT_NE(renamed.out.find("14 before, 14 after: 0 added, 1 changed"), std::string::npos)
      << renamed.out;
  // Key and code must be the same on both sides of the arrow: users hold a function through its
  // node, so a rename that made a new node would lose their grants.
  EXPECT_NE(
      renamed.out.find("changed node 打开报表  key 1200007  code 3000001000001000001000001 -> "
                       "Open  key 1200007  code 3000001000001000001000001"),
      std::string::npos)
      << renamed.out;
}

// A catalogue of 25 entries of one plug-in, menu IDs 1 to 25: as text they sort 1, 10, 11...
std::string CatalogueOfEntries(int count, int skipped = 0) {
  // IDs start at 1, so the default of 0 for skipped leaves nothing out. CatalogueOfEntries(25, 7)
  // gives 24 entries with a gap at 7 and the other IDs unmoved. With plug-in ID 4 the keys run
  // from 400001 to 400025.
  std::string entries;
  for (int id = 1; id <= count; ++id)
    if (id != skipped)
      entries += "<M name='m" + std::to_string(id) + "' ID='" + std::to_string(id) + "'/>";
  return "<root><FunClass name='c' demo='cls'><P name='p' demo='P' ID='4'>" + entries +
         "</P></FunClass></root>";
}

// Runs the same registration twice, first as a dry run and then for real, and holds the forecast
// against the result.
TEST_P(FlowTest, DryRunTellsWhatARunWouldChangeAndWritesNothing) {
  ASSERT_EQ(Setup().status, 0);
  std::string app = WriteCatalogue(CatalogueOfEntries(25));
  // The catalogue is written before the snapshot, so that its file cannot show up as a difference
  // made by the dry run.
  const std::string before = State();
  RunResult dry = Zandrik({"register", "--app-dir", app, "--dry-run", "--json"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(State(), before);
  RunResult run = Zandrik({"register", "--app-dir", app, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress when stderr is no terminal";
  // Standard output must be one JSON document and nothing else, or parse throws and the test
  // fails.
  nlohmann::json predicted = nlohmann::json::parse(dry.out), done = nlohmann::json::parse(run.out);
  EXPECT_EQ(predicted["dry_run"], true);
  EXPECT_EQ(done["dry_run"], false);
  EXPECT_EQ(done["entries"], 25);
  // Compares how many items were added and the totals afterwards, not the items themselves. The
  // fixed numbers below then rule out that both runs agree on a wrong count.
  for (const char* what : {"rows", "nodes"}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(predicted[what]["added"].size(), done[what]["added"].size());
    EXPECT_EQ(predicted[what]["after"], done[what]["after"]);
  }
  EXPECT_EQ(done["rows"]["added"].size(), 25u);
  EXPECT_EQ(done["nodes"]["added"].size(), 28u);  // root, class, plug-in, 25 entries

  // A second run: nothing to add; an entry gone from the catalogue is kept and told of.
  std::string smaller = WriteCatalogue(CatalogueOfEntries(25, 7));
  // A dry run once more, so the real run after it still meets the same state and has to report the
  // same stale entry.
  RunResult again = Zandrik({"register", "--app-dir", smaller, "--dry-run", "--json"});
  nlohmann::json second = nlohmann::json::parse(again.out);
  EXPECT_EQ(second["rows"]["added"], nlohmann::json::array());
  // 25 rows are stored and 24 of them are in the smaller catalogue. The one left over, menu 7,
  // counts as stale and not as changed.
  EXPECT_EQ(second["rows"]["unchanged"], 24);
  EXPECT_EQ(second["stale"], (nlohmann::json{{{"plugin", "P"},
                                              {"menu", 7},
                                              {"menu_text", "7"},
                                              {"workflow_id", "400007"},
                                              {"node", true}}}));
  RunResult real = Zandrik({"register", "--app-dir", smaller});
  ASSERT_EQ(real.status, 0) << real.err;
  EXPECT_NE(real.out.find("25 before, 25 after: 0 added, 0 changed, 24 unchanged"),
            std::string::npos)
      << real.out;
  EXPECT_NE(real.out.find("1 entry is in the table but no longer in the catalogue, kept"),
            std::string::npos)
      << real.out;
  EXPECT_NE(real.out.find("  P 7 (WORKFLOWID 400007, its node too)"), std::string::npos);
  // Looks in the tree itself and not only in the report: the stale entry still has its node, with
  // key 4 times 100000 plus 7.
  EXPECT_NE(Zandrik({"tree"}).out.find("m7  P 7  key 400007"), std::string::npos)
      << "never deleted";
}

TEST_P(FlowTest, RegisterListsTwentyOfEachOrAllByFunctionNumber) {
  ASSERT_EQ(Setup().status, 0);
  std::string app = WriteCatalogue(CatalogueOfEntries(25));
  // Must be a dry run: a real one would store the 25 rows, and the verbose run below would then
  // have no added rows to list. Of 25 rows 20 are shown, which leaves the 5 in the message.
  RunResult shortList = Zandrik({"register", "--app-dir", app, "--dry-run"});
  ASSERT_EQ(shortList.status, 0) << shortList.err;
  EXPECT_NE(shortList.out.find("  ... and 5 more added rows (--verbose lists all)"),
            std::string::npos)
      << shortList.out;
  RunResult verbose = Zandrik({"register", "--app-dir", app, "--verbose"});
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  std::vector<std::string> rows;
  for (const std::string& line : Lines(verbose.out))
    if (line.starts_with("  added row ")) rows.push_back(line);
  ASSERT_EQ(rows.size(), 25u) << verbose.out;
  // Sorted as text, index 1 would hold P 10 and index 9 would hold P 18. Sorted by number they
  // hold P 2 and P 10, so these two places tell the orders apart.
  EXPECT_EQ(rows[1], "  added row P 2 (m2, WORKFLOWID 400002)") << "by number, not as text";
  EXPECT_EQ(rows[9], "  added row P 10 (m10, WORKFLOWID 400010)");
}

// Lint findings do not stop a registration: the run ends with status 0 and only points to the lint
// command. Of the two entries here, one has an empty name.
TEST_P(FlowTest, RegisterCountsTheCataloguesLintFindings) {
  ASSERT_EQ(Setup().status, 0);
  std::string app = WriteCatalogue(
      "<root><FunClass name='c' demo='cls'><P name='p' demo='P' ID='4'><M name='' ID='1'/>"
      "<M name='m' ID='2'/></P></FunClass></root>");
  RunResult run = Zandrik({"register", "--app-dir", app});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(
      run.out.find("1 lint finding in this catalogue: run 'zandrik lint " + CatalogueIn(app) + "'"),
      std::string::npos)
      << run.out;
}

TEST_P(FlowTest, TreeAsTextAndAsJson) {
  SetUpSample();
  RunResult text = Zandrik({"tree"});
  ASSERT_EQ(text.status, 0) << text.err;
  std::vector<std::string> lines = Lines(text.out);
  // One line for each node, so the count has to match the 14 that registration reports. It is an
  // ASSERT because the lines are indexed up to 13 below.
  ASSERT_EQ(lines.size(), 14u) << text.out;
  EXPECT_EQ(lines[0], "系统功能  code 3000001");
  EXPECT_EQ(lines[1], "├── REPORT  key 报表类  code 3000001000001");
  EXPECT_EQ(lines[3],
            "│   │   ├── 打开报表  REPORT 7  key 1200007  code 3000001000001000001000001");
  EXPECT_EQ(lines[13],
            "        └── 重置密码  USERADMIN 3  key 2000003  code 3000001000002000001000003");

  RunResult json = Zandrik({"tree", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json tree = nlohmann::json::parse(json.out);
  EXPECT_EQ(tree["name"], "系统功能");
  EXPECT_EQ(tree["level"], 1);
  ASSERT_EQ(tree["children"].size(), 2u);
  // The first plug-in of the first class. The reference points into tree, which has to outlive it,
  // and being const it cannot add a member by accident when a name is looked up.
  const nlohmann::json& report = tree["children"][0]["children"][0];
  EXPECT_EQ(report["name"], "报表插件");
  EXPECT_EQ(report["key"], "12");
  ASSERT_EQ(report["children"].size(), 3u);
  EXPECT_EQ(report["children"][2]["key"], "1200009");
  EXPECT_EQ(report["children"][2]["functions"],
            (nlohmann::json{{{"plugin", "REPORT"}, {"menu", 9}, {"menu_text", "9"}}}));
  EXPECT_EQ(report["children"][2]["children"].size(), 0u);
  EXPECT_EQ(report["functions"], nlohmann::json::array()) << "a plug-in node names no function";
}

// A store that is set up but has nothing registered is a normal state: status 0, null as valid
// JSON, and a sentence in place of an empty text.
TEST_P(FlowTest, AnEmptyDirectoryHasNoTree) {
  ASSERT_EQ(Setup().status, 0);
  EXPECT_EQ(Zandrik({"tree", "--json"}).out, "null\n");
  RunResult text = Zandrik({"tree"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("no function tree yet"), std::string::npos);
}

TEST_F(SqliteSetupTest, SetupWritesCodePage936SettingsAndKeepsAnExistingSetup) {
  RunResult setup = Zandrik({"setup", "--sqlite", dir().File("perm.db"), "--dsn", "central"});
  ASSERT_EQ(setup.status, 0) << setup.err;
  // [数据源] 名称 = central, in code page 936.
  EXPECT_EQ(ReadFile(dir().File("qirraconfig.ini")),
            "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6 = central\n");
  // The database lies in the same folder as the settings, and the registry names it by its bare
  // file name.
  EXPECT_NE(
      ReadFile(dir().File("datasources.ini")).find("[central]\ndriver = sqlite\npath = perm.db\n"),
      std::string::npos);

  std::string before = DirectoryState(dir().path());
  // Names another database under the same data source. Without --force this must be refused before
  // anything is written, so neither the section may change nor other.db appear.
  RunResult again = Zandrik({"setup", "--sqlite", dir().File("other.db"), "--dsn", "central"});
  EXPECT_EQ(again.status, 2);
  EXPECT_TRUE(OneMessage(again,
                         "add --force to write its section anew (its database and the "
                         "other sections are kept)"));
  EXPECT_EQ(DirectoryState(dir().path()), before);

  RunResult forced =
      Zandrik({"setup", "--sqlite", dir().File("other.db"), "--dsn", "central", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(ReadFile(dir().File("datasources.ini")).find("path = other.db\n"), std::string::npos);
  // The rewritten section has to lead to a database that works, which doctor checks by opening it.
  EXPECT_EQ(Zandrik({"doctor"}).status, 0);
}

// Adding a data source moves no host: setup of a new name leaves qirraconfig.ini as it is and
// says how to switch; --use switches at once.
TEST_F(SqliteSetupTest, SetupOfASecondDataSourceAddsItWithoutSwitchingTheHosts) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db")}).status, 0);
  ASSERT_EQ(Zandrik({"register", "--app-dir", ExampleAppDir()}).status, 0);
  // This grant lives in perm.db alone, so a later check for user 7 tells which database the hosts
  // are on: allowed means [perm], refused means another one.
  ASSERT_EQ(Zandrik({"grant", "7", "REPORT", "7"}).status, 0);
  const std::string settings = ReadFile(dir().File("qirraconfig.ini"));

  RunResult second = Zandrik({"setup", "--sqlite", dir().File("second.db"), "--dsn", "second"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(ReadFile(dir().File("qirraconfig.ini")), settings);
  // at() throws when there are fewer than three lines, so short output fails the test instead of
  // reading past the end.
  EXPECT_EQ(Lines(second.out).at(2),
            dir().File("qirraconfig.ini") +
                " still names data source [perm], which the hosts go on using: 'zandrik use "
                "second' switches them");
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n") << "the hosts stay";

  RunResult third =
      Zandrik({"setup", "--sqlite", dir().File("third.db"), "--dsn", "third", "--use", "--json"});
  ASSERT_EQ(third.status, 0) << third.err;
  nlohmann::json found = nlohmann::json::parse(third.out);
  EXPECT_EQ(found["data_source"], "third");
  EXPECT_EQ(found["in_use"], "third");
  EXPECT_EQ(found["switched"], true);
  // The database of [third] is new and has no grants. Status 1 is a plain refusal, so the source
  // was reached and answered.
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).status, 1) << "the hosts are on [third]";
  RunResult use = Zandrik({"use", "perm", "--json"});
  ASSERT_EQ(use.status, 0) << use.err;
  EXPECT_EQ(nlohmann::json::parse(use.out)["previous"], "third");
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n");
}

// setup --force rewrites only what it owns; use switches between the registry's sources.
TEST_F(SqliteSetupTest, SetupKeepsOtherSectionsAndUseSwitchesTheDataSource) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db")}).status, 0);
  const std::string other = "[central]\n; the shared one\ndriver = sqlite\npath = central.db\n";
  // Adds to both files what a user might have put there by hand, a commented section and a foreign
  // one, to see that they survive the rewrite byte for byte.
  dir().Write("datasources.ini", ReadFile(dir().File("datasources.ini")) + other);
  dir().Write("qirraconfig.ini", ReadFile(dir().File("qirraconfig.ini")) + "[host]\nlog = 1\n");
  // Without --dsn the data source is called perm whatever the database file is named, so second.db
  // takes the place of perm.db in the section [perm].
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("second.db"), "--force"}).status, 0);
  const std::string registry = ReadFile(dir().File("datasources.ini"));
  EXPECT_NE(registry.find(other), std::string::npos) << registry;
  EXPECT_NE(registry.find("[perm]\ndriver = sqlite\npath = second.db\n"), std::string::npos)
      << registry;
  EXPECT_EQ(registry.find("perm.db"), std::string::npos) << "the old [perm] is replaced";
  EXPECT_NE(ReadFile(dir().File("qirraconfig.ini")).find("[host]\nlog = 1\n"), std::string::npos);

  const std::string before = DirectoryState(dir().path());
  // The name is looked up in the registry before the settings are touched. Otherwise the hosts
  // would be left pointing at a source that nobody described.
  RunResult unknown = Zandrik({"use", "nosuch"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(OneMessage(unknown, "data source [nosuch] is not described in"));
  EXPECT_EQ(DirectoryState(dir().path()), before);

  RunResult use = Zandrik({"use", "central"});
  ASSERT_EQ(use.status, 0) << use.err;
  const std::string settings = ReadFile(dir().File("qirraconfig.ini"));
  EXPECT_NE(settings.find("\xC3\xFB\xB3\xC6 = central\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("[host]\nlog = 1\n"), std::string::npos);
  // So far central.db is only named in the section written by hand and no command has made it, so
  // init-db has to come before doctor.
  ASSERT_EQ(Zandrik({"init-db"}).status, 0);
  EXPECT_NE(Zandrik({"doctor"}).out.find("data source:   [central]"), std::string::npos);
}

// The name passes through both settings files and back: it is written in code page 936 here, and
// doctor must read it from there and still find the matching section.
TEST_F(SqliteSetupTest, SetupWithAChineseDataSourceName) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db"), "--dsn", "权限库"}).status, 0);
  EXPECT_EQ(ReadFile(dir().File("qirraconfig.ini")),
            "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6 = \xC8\xA8\xCF\xDE\xBF\xE2\n");
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("[权限库]"), std::string::npos) << doctor.out;
}

TEST_F(SqliteSetupTest, SetupRefusesNamesThatTheSettingsFilesCannotHold) {
  // Each name would be read back differently from an INI file or would break it: a bracket ends
  // the section header, an equals sign splits a line, a semicolon starts a comment, a line break
  // starts a new line, and outer blanks or quotes may be stripped.
  for (const char* name : {"", " perm", "perm ", "a]b", "a=b", "\"q\"", ";c", "a\nb"}) {
    RunResult result = Zandrik({"setup", "--sqlite", dir().File("perm.db"), "--dsn", name});
    EXPECT_EQ(result.status, 2) << "[" << name << "]";
    EXPECT_TRUE(OneMessage(result, "cannot be a data-source name")) << "[" << name << "]";
  }
  // Setup makes the database file but not the folder it should lie in.
  RunResult noFolder = Zandrik({"setup", "--sqlite", dir().File("missing/perm.db")});
  EXPECT_EQ(noFolder.status, 2);
  EXPECT_TRUE(OneMessage(noFolder, "does not exist"));
  EXPECT_EQ(DirectoryState(dir().path()), "");
}

TEST_P(PostgresqlSetupTest, RefusesWhatCouldNotWorkAndWritesNothing) {
  // The right password in a file with the wrong permissions: only the permissions can be the
  // reason for the refusal.
  const std::string readable = dir().Write("readable.pw", store().password() + "\n");
  ASSERT_TRUE(LetEveryoneRead(readable));
  const std::string wrong = dir().Write("wrong.pw", "not-the-password\n");
  // Makes the permissions acceptable, so that this file gets as far as the server and fails there
  // on its content.
  ASSERT_TRUE(MakeOwnerOnly(wrong));
  const std::string& conninfo = store().conninfo();
  const std::string& login = store().login();
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 stands for what is refused on the arguments or the password file alone, status 3 for
  // what fails at the server. In the last case connect_timeout=2 limits the wait.
  const std::vector<Case> cases = {
      {"a password in conninfo",
       {"--postgresql", conninfo + " password=x", "--login", login},
       2,
       "conninfo holds a password"},
      {"a password file that others may read",
       {"--postgresql", conninfo, "--login", login, "--password-file", readable},
       2,
       "others than its owner may use it ("},
      {"a missing password file",
       {"--postgresql", conninfo, "--login", login, "--password-file", dir().File("none.pw")},
       2,
       "cannot be opened"},
      {"no login", {"--postgresql", conninfo}, 2, "needs --login"},
      {"a line break in conninfo",
       {"--postgresql", conninfo + "\nx=y", "--login", login},
       2,
       "holds a line break"},
      {"a password file for SQLite",
       {"--sqlite", "perm.db", "--password-file", wrong},
       2,
       "--password-file goes with --postgresql only"},
      {"a wrong password",
       {"--postgresql", conninfo, "--login", login, "--password-file", wrong},
       3,
       "password authentication failed"},
      {"no server",
       {"--postgresql", "host=127.0.0.1 port=1 connect_timeout=2", "--login", login},
       3,
       "cannot be reached"},
  };
  // Each is refused in an empty folder, and with --force over a working setup, which stays.
  for (bool existing : {false, true}) {
    // The pass without a setup has to come first, as nothing here removes a setup again.
    if (existing) {
      ASSERT_EQ(Setup().status, 0);
    }
    // Taken anew in each pass, because the setup just above changes the state, and compared after
    // each case, so the trace names the case that wrote something.
    const std::string before = State();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (existing ? ", over a setup" : ""));
      std::vector<std::string> args{"setup"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      if (existing) args.push_back("--force");
      RunResult result = Zandrik(args);
      EXPECT_EQ(result.status, c.status);
      EXPECT_TRUE(OneMessage(result, c.message));
      EXPECT_EQ(result.err.find(store().password()), std::string::npos);
      EXPECT_EQ(State(), before);
    }
  }
}

TEST_P(PostgresqlSetupTest, WritesTheSourceWithoutThePasswordAndMakesTheSchema) {
  RunResult setup = Setup({"--dsn", "central"});
  ASSERT_EQ(setup.status, 0) << setup.err;
  EXPECT_EQ(setup.out.find(store().password()), std::string::npos);
  const std::string registry = ReadFile(dir().File("datasources.ini"));
  // Ends right after "password_file = ", so that the path can be cut out below and judged by
  // itself; its exact spelling cannot be predicted.
  const std::string section = "[central]\ndriver = postgresql\nconninfo = " + store().conninfo() +
                              "\nlogin = " + store().login() + "\npassword_file = ";
  const std::size_t at = registry.find(section);
  ASSERT_NE(at, std::string::npos) << registry;
  // The password file by its absolute path, in the system's spelling: the same file.
  const std::size_t value = at + section.size();
  // Takes the text from value up to the line's end. If no line break followed, find would give
  // npos and substr would simply stop at the end of the text.
  const std::string passwordFile = registry.substr(value, registry.find('\n', value) - value);
  EXPECT_TRUE(qirra::os::IsAbsolute(passwordFile)) << passwordFile;
  EXPECT_EQ(qirra::os::RegularFileIdentity(passwordFile),
            qirra::os::RegularFileIdentity(store().passwordFile()))
      << passwordFile;
  EXPECT_EQ(registry.find(store().password()), std::string::npos);
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.out << doctor.err;
  EXPECT_NE(doctor.out.find("kind:          2 (permissions are enforced)"), std::string::npos);
  // The schema is there: a second setup over it keeps what was registered.
  ASSERT_EQ(Zandrik({"register", "--app-dir", ExampleAppDir()}).status, 0);
  // Forcing setup again rewrites the settings only. The 8 rows seen below are those registered
  // before it.
  ASSERT_EQ(Setup({"--dsn", "central", "--force"}).status, 0);
  EXPECT_NE(Zandrik({"doctor"}).out.find("FUN_PERMISSIONS answers, 8 rows"), std::string::npos);
}

TEST_P(PostgresqlSetupTest, DoctorNamesWhatFailsOnTheServer) {
  ASSERT_EQ(Setup().status, 0);
  const std::string wrong = dir().Write("wrong.pw", "not-the-password\n");
  ASSERT_TRUE(MakeOwnerOnly(wrong));
  const std::string& login = store().login();
  // Replaces the whole registry with one section [perm], so each case starts from a known source
  // and not from what the previous case broke.
  auto source = [&](const std::string& conninfo, const std::string& passwordFile) {
    dir().Write("datasources.ini", "[perm]\ndriver = postgresql\nconninfo = " + conninfo +
                                       "\nlogin = " + login + "\npassword_file = " + passwordFile +
                                       "\n");
  };
  struct Case {
    const char* label;
    std::function<void()> breakIt;
    std::string message;
  };
  // The order matters: the last case drops a table, which would also be gone for any case after
  // it. The functions capture local variables by reference and are run within this test only.
  const std::vector<Case> cases = {
      {"a wrong password", [&] { source(store().conninfo(), wrong); },
       "the password in " + wrong + " is refused for login " + store().login() +
           ": correct the file's first line"},
      {"no server", [&] { source("host=127.0.0.1 port=1", store().passwordFile()); },
       "cannot be reached"},
      {"a missing table",
       [&] {
         // The case before left a source without a server, so the working one is restored first.
         // The init-db at the end of the test relies on it as well.
         source(store().conninfo(), store().passwordFile());
         // An ASSERT inside a lambda leaves only the lambda; the loop goes on and the doctor
         // checks still run.
         ASSERT_EQ(
             qirra::db::testing::RawDatabase::Open(store())->Exec("DROP TABLE \"FUN_PERMISSIONS\""),
             qirra::db::testing::RawResult::kOk);
       },
       "table FUN_PERMISSIONS is missing in data source [perm]: run 'zandrik init-db'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.breakIt();
    RunResult doctor = Zandrik({"doctor"});
    EXPECT_EQ(doctor.status, 3);
    // The hosts log in as the schema's owner here, which doctor warns about in a line of its
    // own when the server answers.
    RunResult problems = doctor;
    // Filters a copy and keeps the full output in doctor, where the search for the password also
    // covers the warnings. Lines() cuts off the line breaks, so each kept line gets its own back.
    problems.err.clear();
    for (const std::string& line : Lines(doctor.err))
      if (!line.starts_with("zandrik: warning: ")) problems.err += line + "\n";
    EXPECT_TRUE(OneMessage(problems, c.message));
    EXPECT_EQ((doctor.out + doctor.err).find(store().password()), std::string::npos);
  }
  // The dropped table is made again by init-db alone, as the message of the last case tells the
  // user.
  ASSERT_EQ(Zandrik({"init-db"}).status, 0);
  EXPECT_EQ(Zandrik({"doctor"}).status, 0);
}

TEST_P(PostgresqlSetupTest, DoctorNamesTheHostAndDatabaseItReached) {
  ASSERT_EQ(Setup().status, 0);
  const std::string host = ConninfoValue(store().conninfo(), "host");
  const std::string port = ConninfoValue(store().conninfo(), "port");
  const std::string dbname = ConninfoValue(store().conninfo(), "dbname");
  // An empty part would make the expected text meaningless, and std::stoi throws on an empty port.
  ASSERT_FALSE(host.empty() || port.empty() || dbname.empty()) << store().conninfo();
  RunResult doctor = Zandrik({"doctor"});
  ASSERT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("database:      PostgreSQL host " + host + ", port " + port +
                            ", database " + dbname + ", login " + store().login() + " (answers)"),
            std::string::npos)
      << doctor.out;
  RunResult json = Zandrik({"doctor", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // Has to be a copy: the parsed document is a temporary that ends with this statement, and a
  // reference into it would dangle.
  const nlohmann::json database = nlohmann::json::parse(json.out)["database"];
  EXPECT_EQ(database["host"], host);
  // The port is a number in the JSON, while conninfo holds it as text, hence the conversion.
  EXPECT_EQ(database["port"], std::stoi(port));
  EXPECT_EQ(database["dbname"], dbname);
  EXPECT_EQ((doctor.out + json.out).find(store().password()), std::string::npos);
}

TEST_P(FlowTest, InitDbIsIdempotentAndKeepsRows) {
  SetUpSample();
  std::string before = State();
  RunResult first = Zandrik({"init-db"});
  ASSERT_EQ(first.status, 0) << first.err;
  // With and without a name the command must reach the same source, as perm is the one in use
  // here.
  RunResult named = Zandrik({"init-db", "perm"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(State(), before);

  RunResult unknown = Zandrik({"init-db", "nosuch"});
  // An undescribed source gives status 3 here, whereas the use command answers the same message
  // with status 2.
  EXPECT_EQ(unknown.status, 3);
  EXPECT_TRUE(OneMessage(unknown, "data source [nosuch] is not described in"));
}

TEST_F(SqliteSetupTest, InitDbCreatesAMissingDatabase) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db")}).status, 0);
  std::filesystem::remove(dir().File("perm.db"));
  // Doctor only reports that the database is gone; making it again is left to init-db, after which
  // doctor is content.
  EXPECT_EQ(Zandrik({"doctor"}).status, 3);
  ASSERT_EQ(Zandrik({"init-db"}).status, 0);
  EXPECT_EQ(Zandrik({"doctor"}).status, 0);
}

TEST_P(FlowTest, RegisterUnderKindThreeWritesNothing) {
  ASSERT_EQ(Setup().status, 0);
  // Describes the same store again with kind = 3. The snapshot comes after this, so the edit
  // itself does not count as a change.
  dir().Write("datasources.ini", "[perm]\n" + store().Section("perm.db", "kind = 3\n"));
  std::string before = State();
  RunResult result = Zandrik({"register", "--app-dir", ExampleAppDir()});
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(OneMessage(result, "is of kind 3: registration writes nothing"));
  EXPECT_EQ(State(), before);
  // Checks are allowed there, whoever asks.
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n");
}

TEST_P(FlowTest, RegisterNeedsAReadableCatalogue) {
  ASSERT_EQ(Setup().status, 0);
  std::string before = State();
  RunResult missing = Zandrik({"register", "--app-dir", dir().File("nowhere")});
  EXPECT_EQ(missing.status, 3);
  EXPECT_TRUE(OneMessage(missing, "no catalogue: " + CatalogueIn(dir().File("nowhere"))));
  // The elements are left open, so the parser fails on the text itself. That is told apart from
  // the well-formed catalogues below, which merely hold no class.
  std::string app = WriteCatalogue("<root><FunClass name='a'>");
  RunResult broken = Zandrik({"register", "--app-dir", app});
  EXPECT_EQ(broken.status, 3);
  EXPECT_TRUE(OneMessage(broken, "cannot be read as XML"));
  // A catalogue with nothing in it is told as such (lint's words), not as a directory that
  // does not open; with --dry-run too.
  for (const char* empty : {"<root/>", "<root><other/></root>"}) {
    SCOPED_TRACE(empty);
    app = WriteCatalogue(empty);
    for (bool dryRun : {false, true}) {
      std::vector<std::string> args = {"register", "--app-dir", app};
      if (dryRun) args.push_back("--dry-run");
      RunResult nothing = Zandrik(args);
      EXPECT_EQ(nothing.status, 3);
      EXPECT_TRUE(OneMessage(nothing, "has no function class (")) << nothing.err;
      EXPECT_TRUE(OneMessage(nothing, "there is nothing to register, and nothing was written"));
      EXPECT_EQ(nothing.err.find("group directory"), std::string::npos) << nothing.err;
    }
  }
  // WriteCatalogue put its files into this folder after the snapshot was taken. They are removed
  // so that the comparison shows only what register itself might have written.
  std::filesystem::remove_all(dir().File("app"));
  EXPECT_EQ(State(), before);
}

TEST_P(FlowTest, RegisterReadsTheCurrentDirectoryByDefault) {
  ASSERT_EQ(Setup().status, 0);
  // Without the recursive option, copy takes the files directly in XMLS and no subfolders, which
  // is enough for the catalogue.
  std::filesystem::copy(ExampleAppDir() + "/XMLS", dir().File("XMLS"));
  RunResult registered = Zandrik({"register"});
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_NE(registered.out.find("8 added"), std::string::npos) << registered.out;
}

// A TEST_P body runs once for each value given here; a suite that is not instantiated has no tests
// to run.
ZANDRIK_INSTANTIATE_CLI_BACKENDS(FlowTest);
// BackendName turns the parameter into the ending of the test's name, so a failure shows its
// backend instead of an index.
INSTANTIATE_TEST_SUITE_P(Backends, PostgresqlSetupTest, ::testing::Values(Backend::kPostgresql),
                         qirra::db::testing::BackendName);

}  // namespace
}  // namespace zandrik::testing
