// export and import: memberships as JSON lines, moved by key from the SQLite store "perm" into
// the backend's store "other" (SQLite or the PostgreSQL server), as a migration is done.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

// Moves memberships between two stores of one configuration, out of "perm" with export and into
// "other" with import, and compares the two sides. The fixture leaves perm with a registered tree
// and four memberships, and other with empty tables. Each test must register a catalogue in other
// before it imports, because import looks up every key in the target's own tree; one test
// registers a smaller catalogue to make a key fail. The exported text travels through stdin or a
// file, and exporting other again shows whether it arrived whole.
class MembershipTransferTest : public BackendCliTest {
 protected:
  void SetUp() override {
    BackendCliTest::SetUp();
    // A skip in the base SetUp() returns only from that function, so this one has to stop by
    // itself before it uses a store that is not there.
    if (IsSkipped()) return;
    ASSERT_EQ(CliTest::Setup().status, 0);  // perm: SQLite, named in qirraconfig.ini
    // Without --dsn the command goes to perm, the data source named in qirraconfig.ini.
    ASSERT_EQ(Zandrik({"register", "--app-dir", ExampleAppDir()}).status, 0);
    // Four memberships of three users, not in order of user, three by plug-in and menu and one by
    // key, so the order of the export cannot come from the order of the grants.
    for (const auto& grant : std::vector<std::vector<std::string>>{{"7", "CHART", "1"},
                                                                   {"7", "REPORT", "8"},
                                                                   {"12", "USERADMIN", "1"},
                                                                   {"3", "1200007"}}) {
      std::vector<std::string> args{"grant"};
      args.insert(args.end(), grant.begin(), grant.end());
      ASSERT_EQ(Zandrik(args).status, 0);
    }
    // The file is written anew with its old text in front, which keeps the section of perm.
    dir().Write("datasources.ini", ReadFile(dir().File("datasources.ini")) + "[other]\n" +
                                       store().Section("other.db"));
    // Makes the tables only; the function tree is left to each test.
    ASSERT_EQ(Zandrik({"--dsn", "other", "init-db"}).status, 0);
  }

  RunResult Export(const std::string& dsn) const { return Zandrik({"--dsn", dsn, "export"}); }

  // Every function tree group each user holds, by key and name (codes differ between stores).
  std::string Holdings(const std::string& dsn, const std::set<int>& users) const {
    std::string text;
    // A set runs in ascending order and each user has a line of its own, so the texts of two
    // stores can be compared as they are.
    for (int user : users) {
      nlohmann::json groups = nlohmann::json::parse(
          Zandrik({"--dsn", dsn, "groups", std::to_string(user), "--json"}).out)["groups"];
      for (nlohmann::json& group : groups) group.erase("code");
      text += std::to_string(user) + ": " + groups.dump() + "\n";
    }
    return text;
  }
};

TEST_P(MembershipTransferTest, MigrationMovesEveryUsersFunctions) {
  RunResult exported = Export("perm");
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(Export("perm").out, exported.out) << "stable from run to run";
  std::vector<std::string> lines = Lines(exported.out);
  ASSERT_EQ(lines.size(), 4u) << exported.out;
  // User 3 comes first though granted last, and user 12 comes after 7: the order is by number, not
  // by text.
  EXPECT_EQ(lines[0], R"({"function":"REPORT 7","key":"1200007","name":"打开报表","user":3})");
  EXPECT_EQ(lines[3], R"({"function":"USERADMIN 1","key":"2000001","name":"添加用户","user":12})");

  // The target needs the functions first, or the import would find none of the keys.
  ASSERT_EQ(Zandrik({"--dsn", "other", "register", "--app-dir", ExampleAppDir()}).status, 0);
  RunResult imported = Zandrik({"--dsn", "other", "import", "-"}, exported.out);
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("4 granted, 0 already held"), std::string::npos) << imported.out;

  const std::set<int> users{3, 7, 12};
  // Compared by content here and as exported text on the next line, where the match must be exact
  // to the byte.
  EXPECT_EQ(Holdings("other", users), Holdings("perm", users));
  EXPECT_EQ(Export("other").out, exported.out);
  EXPECT_EQ(Zandrik({"--dsn", "other", "check", "7", "CHART", "1"}).out, "allowed\n");

  // Again: everything is held; the import is in the record.
  RunResult again = Zandrik({"--dsn", "other", "import", "-", "--json"}, exported.out);
  nlohmann::json summary = nlohmann::json::parse(again.out);
  EXPECT_EQ(summary["granted"], 0);
  EXPECT_EQ(summary["already_held"], 4);
  nlohmann::json log = nlohmann::json::parse(Zandrik({"--dsn", "other", "log", "--json"}).out);
  // The entry for the import as a whole is the last in the record, so back() finds it.
  EXPECT_EQ(log["changes"].back()["change"], "imported");
}

TEST_P(MembershipTransferTest, ExactMakesTheTargetEqualTheFileAndDryRunWritesNothing) {
  const std::string file = dir().File("perm.jsonl");
  ASSERT_EQ(Zandrik({"export", file}).status, 0);
  ASSERT_EQ(Zandrik({"--dsn", "other", "register", "--app-dir", ExampleAppDir()}).status, 0);
  // Not in the file, so --exact must revoke it. The next grant is in the file and counts as
  // already held, which leaves three of the file's four to grant.
  ASSERT_EQ(Zandrik({"--dsn", "other", "grant", "9", "CHART", "2"}).status, 0);
  ASSERT_EQ(Zandrik({"--dsn", "other", "grant", "7", "CHART", "1"}).status, 0);

  const std::string before = State();
  RunResult dry = Zandrik({"--dsn", "other", "import", file, "--exact", "--dry-run", "--json"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  nlohmann::json planned = nlohmann::json::parse(dry.out);
  EXPECT_EQ(planned["granted"], 3);
  EXPECT_EQ(planned["already_held"], 1);
  EXPECT_EQ(planned["revoked"], 1);
  // The counts tell what would be done; this field tells that it was not.
  EXPECT_EQ(planned["imported"], false);
  EXPECT_EQ(State(), before);

  ASSERT_EQ(Zandrik({"--dsn", "other", "import", file, "--exact"}).status, 0);
  // Equal text also proves that the membership of user 9 is gone.
  EXPECT_EQ(Export("other").out, ReadFile(file));
}

TEST_P(MembershipTransferTest, AKeyTheTargetLacksRefusesTheWholeImportUnlessSkipped) {
  // The target's catalogue has no UserAdmin plug-in.
  const std::string app = WriteCatalogue(
      "<?xml version='1.0' encoding='GBK'?><root><FunClass name='c' demo='c'>"
      "<Plugin name='Report' demo='r' ID='12'><Menu name='m' ID='7'/><Menu name='p' ID='8'/>"
      "</Plugin><Plugin name='Chart' demo='c' ID='13'><Menu name='n' ID='1'/></Plugin>"
      "</FunClass></root>");
  // Names and class differ from those of perm, yet three of the four keys match, since a key comes
  // from the IDs: plug-in 12 with menu 7 gives 1200007. Only 2000001, held by user 12, has no node
  // here.
  ASSERT_EQ(Zandrik({"--dsn", "other", "register", "--app-dir", app}).status, 0);
  const std::string exported = Export("perm").out;

  const std::string before = State();
  RunResult refused = Zandrik({"--dsn", "other", "import", "-", "--json"}, exported);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(OneMessage(refused,
                         "1 key of stdin is not in the function tree of data source "
                         "[other] (the first: '2000001', line 4), so nothing was "
                         "imported"));
  // Even when refused, --json writes its summary to stdout, beside the message checked above, so a
  // script can read which keys are missing and on which lines.
  nlohmann::json summary = nlohmann::json::parse(refused.out);
  EXPECT_EQ(summary["imported"], false);
  EXPECT_EQ(summary["missing_keys"], nlohmann::json::parse(R"([{"key":"2000001","line":4}])"));
  EXPECT_EQ(State(), before);

  // The same input with the missing key left out: four lines less one gives three granted.
  RunResult skipped = Zandrik({"--dsn", "other", "import", "-", "--skip-missing"}, exported);
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_NE(skipped.out.find("3 granted, 0 already held, 1 key missing and skipped"),
            std::string::npos)
      << skipped.out;
  EXPECT_EQ(Zandrik({"--dsn", "other", "check", "7", "REPORT", "8"}).out, "allowed\n");
}

TEST_P(MembershipTransferTest, ABadLineIsRefusedWithItsNumberAndNothingIsWritten) {
  ASSERT_EQ(Zandrik({"--dsn", "other", "register", "--app-dir", ExampleAppDir()}).status, 0);
  // This key is registered in the target, so only the bad line can be the reason for a refusal.
  const std::string good = R"({"user":7,"key":"1300001"})";
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {good + "\nnot json\n", "stdin line 2: not a JSON object; nothing was imported"},
      {good + "\n\n" + R"({"user":0,"key":"1300001"})", "line 3: \"user\" must be a user id"},
      {R"({"user":7})", "line 1: \"key\" must be a node's key"},
      {R"({"user":"7","key":"1300001"})", "line 1: \"user\" must be a user id"},
  };
  const std::string before = State();
  for (const Case& c : cases) {
    RunResult result = Zandrik({"--dsn", "other", "import", "-"}, c.text);
    EXPECT_EQ(result.status, 2) << c.text;
    EXPECT_TRUE(OneMessage(result, c.message)) << c.text;
  }
  RunResult missing = Zandrik({"--dsn", "other", "import", dir().File("nowhere.jsonl")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(OneMessage(missing, "cannot be read"));
  // Covers the good lines that stood before a bad one: they were not written either.
  EXPECT_EQ(State(), before);
}

// More lines than one statement of the import takes, and a rest.
TEST_P(MembershipTransferTest, ManyLinesAreAllImportedAndRecorded) {
  ASSERT_EQ(Zandrik({"--dsn", "other", "register", "--app-dir", ExampleAppDir()}).status, 0);
  std::string file;
  // Users ascend and the fields stand in the order export writes them, so the input serves below
  // as the expected export.
  for (int user = 1; user <= 600; ++user) {
    file += R"({"function":"REPORT 7","key":"1200007","name":"打开报表","user":)" +
            std::to_string(user) + "}\n";
  }
  RunResult imported = Zandrik({"--dsn", "other", "import", "-"}, file);
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(Export("other").out, file);
  nlohmann::json log = nlohmann::json::parse(
      Zandrik({"--dsn", "other", "log", "--function", "1200007", "--json"}).out)["changes"];
  // ASSERT, because the lines below index the last element. Exactly 600 entries also means that
  // the entry for the import as a whole is not listed under a single function.
  ASSERT_EQ(log.size(), 600u);
  EXPECT_EQ(log[599]["user"], 600);
  EXPECT_EQ(log[599]["change"], "granted");
}

// Runs each test above once per backend, which changes only the store behind "other"; perm stays
// SQLite.
ZANDRIK_INSTANTIATE_CLI_BACKENDS(MembershipTransferTest);

}  // namespace
}  // namespace zandrik::testing
