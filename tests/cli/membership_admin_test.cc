// Administration at scale through the built tool, on each backend: grant and revoke from a file,
// of a whole plug-in or class, their dry runs and JSON; members, users and copy-user.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

// Runs the tool once per command and judges it by exit status, by output and by what a later
// groups --json reads back. Each test first calls SetUpSample(), which gives the store the
// function tree that grants need, and then builds the memberships it depends on. Where a command
// must write nothing, as in a dry run or a refusal, State() is taken before and after and the two
// must be equal. Expected counts follow from the grants made earlier in the same test, so adding
// or moving a grant changes the numbers below it.
class MembershipAdminTest : public BackendCliTest {
 protected:
  // The keys that `user` holds, as groups --json gives them.
  std::vector<std::string> KeysOf(int user) const {
    RunResult groups = Zandrik({"groups", std::to_string(user), "--json"});
    // EXPECT rather than ASSERT: an ASSERT returns without a value, so it cannot stand in a
    // function that returns the keys.
    EXPECT_EQ(groups.status, 0) << groups.err;
    std::vector<std::string> keys;
    const nlohmann::json held = nlohmann::json::parse(groups.out);
    for (const nlohmann::json& group : held["groups"]) keys.push_back(group["key"]);
    return keys;
  }
};

using Keys = std::vector<std::string>;

TEST_P(MembershipAdminTest, AFileIsGrantedAndRevokedWholeWithItsNoOpsCounted) {
  SetUpSample();
  // Held beforehand, so that the file's line for chart 1 (the same function, 1300001) counts as
  // already held.
  ASSERT_EQ(Zandrik({"grant", "7", "1300001"}).status, 0);
  // One file with every form a line may take: a comment, a blank line, a CRLF ending, leading and
  // trailing blanks with a tab between, a plug-in name in lower case, a bare key, and a repeated
  // line. Four lines name a change: 7 REPORT 7 and 8 1200008 are new, chart 1 is held from before,
  // and the repeat is held by the time it is reached, hence granted 2, already held 2.
  dir().Write("changes.txt",
              "# the report team\n"
              "\n"
              "7 REPORT 7\r\n"
              "  7\tchart 1  \n"
              "8 1200008\n"
              "7 REPORT 7\n");
  const std::string before = State();
  RunResult dry = Zandrik({"grant", "--file", "changes.txt", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "dry run, nothing written: would have granted 2, already held 2\n");
  EXPECT_EQ(State(), before);

  RunResult grant = Zandrik({"grant", "--file", "changes.txt"});
  ASSERT_EQ(grant.status, 0) << grant.err;
  EXPECT_EQ(grant.out, "granted 2, already held 2\n");
  EXPECT_EQ(KeysOf(7), (Keys{"1200007", "1300001"}));
  EXPECT_EQ(KeysOf(8), (Keys{"1200008"}));

  // User 9 holds nothing, so the second line is a no-op: it is counted in not_held and listed with
  // applied false, and the exit status stays 0.
  RunResult revoke = Zandrik({"revoke", "--file", "-", "--json"}, "7 REPORT 7\n9 1200008\n");
  ASSERT_EQ(revoke.status, 0) << revoke.err;
  nlohmann::json json = nlohmann::json::parse(revoke.out);
  EXPECT_EQ(json["revoked"], 1);
  EXPECT_EQ(json["not_held"], 1);
  EXPECT_EQ(json["dry_run"], false);
  ASSERT_EQ(json["changes"].size(), 2u);
  EXPECT_EQ(json["changes"][0]["key"], "1200007");
  EXPECT_EQ(json["changes"][1]["applied"], false);
  // 1300001 was not in the revoke file, so it stays.
  EXPECT_EQ(KeysOf(7), (Keys{"1300001"}));
}

TEST_P(MembershipAdminTest, ABadLineIsNamedAndNothingIsWritten) {
  SetUpSample();
  const std::string before = State();
  struct Case {
    std::string text;
    int status;
    std::string message;
  } cases[] = {
      {"7 REPORT 7\n7 REPORT 7 8\n", 2,
       "line 2: '7 REPORT 7 8' is not USER PLUGIN MENU or USER KEY"},
      {"7 REPORT 7\n# fine\n7\n", 2, "line 3: '7' is not USER PLUGIN MENU or USER KEY"},
      {"7 REPORT 7\nseven 1200007\n", 2, "line 2: USER 'seven' is not a user id"},
      {"7 REPORT 7\n\n7 REPORT 99\n", 1, "line 3: no function 'REPORT 99' is registered"},
      {"7 999\n", 1, "line 1: no node of the function tree has the key '999'"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"grant", "revoke"}) {
      RunResult result = Zandrik({command, "--file", "-"}, c.text);
      EXPECT_EQ(result.status, c.status) << c.text;
      EXPECT_TRUE(OneMessage(result, c.message)) << c.text;
      EXPECT_EQ(result.out, "");
    }
  }
  RunResult missing = Zandrik({"grant", "--file", "missing.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(OneMessage(missing, "missing.txt cannot be read: give a file of changes"));
  // One comparison after all the runs: five texts under both commands, and the missing file.
  EXPECT_EQ(State(), before);
}

TEST_P(MembershipAdminTest, APluginOrAClassIsGrantedAsItsEntriesRegisteredNow) {
  SetUpSample();
  // A single word after the user, with no menu, takes in all the entries of that plug-in, whatever
  // the case of its name.
  RunResult plugin = Zandrik({"grant", "7", "report"});
  ASSERT_EQ(plugin.status, 0) << plugin.err;
  EXPECT_NE(plugin.out.find("granted 3, already held 0\n"), std::string::npos) << plugin.out;
  EXPECT_NE(plugin.out.find("registered under plug-in report now; an entry registered later is "
                            "not part of this (membership is not inherited"),
            std::string::npos)
      << plugin.out;
  EXPECT_EQ(KeysOf(7), (Keys{"1200007", "1200008", "1200009"}));

  const std::string before = State();
  // The class has the same name as the plug-in but is wider: five entries, of which the three of
  // the plug-in are held and two would be new. The answer gives the class name as stored, REPORT,
  // not as typed.
  RunResult dry = Zandrik({"grant", "7", "--class", "report", "--dry-run", "--json"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  nlohmann::json json = nlohmann::json::parse(dry.out);
  EXPECT_EQ(json["dry_run"], true);
  EXPECT_EQ(json["class"], "REPORT");
  EXPECT_EQ(json["granted"], 2);
  EXPECT_EQ(json["already_held"], 3);
  EXPECT_NE(json["note"].get<std::string>().find("registered later"), std::string::npos);
  EXPECT_EQ(State(), before);

  // The class is granted by its displayed name and revoked below by its name SYSTEM; both reach
  // the same three entries.
  ASSERT_EQ(Zandrik({"grant", "7", "--class", "系统管理类"}).status, 0);
  // Three of plug-in report and three of this class. The two that the dry run only planned would
  // make it eight.
  EXPECT_EQ(KeysOf(7).size(), 6u);
  RunResult revoke = Zandrik({"revoke", "7", "--class", "SYSTEM"});
  ASSERT_EQ(revoke.status, 0) << revoke.err;
  EXPECT_NE(revoke.out.find("revoked 3, not held 0"), std::string::npos) << revoke.out;
  ASSERT_EQ(Zandrik({"revoke", "7", "REPORT"}).status, 0);
  EXPECT_EQ(KeysOf(7), Keys{});

  const std::string after = State();
  // A word that is neither a key nor a plug-in is refused with status 1, like an unknown class
  // below.
  RunResult unknown = Zandrik({"grant", "7", "NOSUCH"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(OneMessage(unknown, "and no plug-in 'NOSUCH' is registered, nothing changed"));
  RunResult noClass = Zandrik({"grant", "7", "--class", "nosuch"});
  EXPECT_EQ(noClass.status, 1);
  EXPECT_TRUE(OneMessage(noClass, "no class 'nosuch' in the function tree"));
  EXPECT_EQ(State(), after);
}

TEST_P(MembershipAdminTest, OneGrantAndRevokeTellTheirOutcomeInJson) {
  SetUpSample();
  RunResult grant = Zandrik({"grant", "7", "CHART", "2", "--json"});
  ASSERT_EQ(grant.status, 0) << grant.err;
  nlohmann::json json = nlohmann::json::parse(grant.out);
  EXPECT_EQ(json["granted"], 1);
  EXPECT_EQ(json["already_held"], 0);
  // The whole array is compared, so a field added to or dropped from a change fails here. CHART 2
  // has the key 1300002, which the rest of the test uses to name the same function.
  EXPECT_EQ(json["changes"], (nlohmann::json{{{"user", 7},
                                              {"name", "编辑图表"},
                                              {"key", "1300002"},
                                              {"code", "3000001000001000002000002"},
                                              {"grant", true},
                                              {"applied", true}}}));
  EXPECT_EQ(nlohmann::json::parse(Zandrik({"grant", "7", "1300002", "--json"}).out)["already_held"],
            1);
  RunResult dry = Zandrik({"revoke", "7", "1300002", "--dry-run"});
  EXPECT_NE(dry.out.find("dry run, nothing written: user 7 would no longer hold"),
            std::string::npos)
      << dry.out;
  // The dry run left the membership in place, so the revoke that follows has one to take away.
  EXPECT_EQ(KeysOf(7), (Keys{"1300002"}));
  json = nlohmann::json::parse(Zandrik({"revoke", "7", "1300002", "--json"}).out);
  EXPECT_EQ(json["revoked"], 1);
  EXPECT_EQ(KeysOf(7), Keys{});
}

TEST_P(MembershipAdminTest, MembersUsersAndCopyUser) {
  SetUpSample();
  // Given out of order on purpose: members and users must list the ids in ascending order.
  ASSERT_EQ(Zandrik({"grant", "--file", "-"}, "9 REPORT 7\n3 REPORT 7\n3 CHART 1\n").status, 0);
  EXPECT_EQ(Zandrik({"members", "report", "7"}).out, "3\n9\n");
  nlohmann::json members = nlohmann::json::parse(Zandrik({"members", "1300001", "--json"}).out);
  // Braces around one value make a JSON array, so this is [3] and not the number 3.
  EXPECT_EQ(members["users"], (nlohmann::json{3}));
  EXPECT_EQ(members["node"]["key"], "1300001");
  // Position 0 means that the output starts with this text; what follows it is left open.
  EXPECT_EQ(Zandrik({"members", "CHART", "2"}).out.find("nobody holds 编辑图表"), 0u);
  EXPECT_EQ(Zandrik({"users"}).out, "3  2\n9  1\n");
  EXPECT_EQ(nlohmann::json::parse(Zandrik({"users", "--json"}).out)["users"],
            (nlohmann::json{{{"user", 3}, {"membership_count", 2}},
                            {{"user", 9}, {"membership_count", 1}}}));

  // A function that user 3 lacks: a plain copy adds to what user 4 holds and must leave 2000001
  // alone.
  ASSERT_EQ(Zandrik({"grant", "4", "USERADMIN", "1"}).status, 0);
  RunResult copy = Zandrik({"copy-user", "3", "4"});
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.out, "user 4 from user 3: granted 2, already held 0\n");
  EXPECT_EQ(KeysOf(4), (Keys{"1200007", "1300001", "2000001"}));

  const std::string before = State();
  // User 9 holds only 1200007. Of the three keys of user 4, that one is already held and the other
  // two go, since --exact also revokes what the source lacks.
  nlohmann::json dry =
      nlohmann::json::parse(Zandrik({"copy-user", "9", "4", "--exact", "--dry-run", "--json"}).out);
  EXPECT_EQ(dry["granted"], 0);
  EXPECT_EQ(dry["already_held"], 1);
  EXPECT_EQ(dry["revoked"], 2);
  EXPECT_EQ(dry["dry_run"], true);
  EXPECT_EQ(State(), before);
  RunResult exact = Zandrik({"copy-user", "9", "4", "--exact"});
  EXPECT_EQ(exact.out, "user 4 from user 9: granted 0, already held 1; revoked 2, not held 0\n");
  EXPECT_EQ(KeysOf(4), (Keys{"1200007"}));

  const std::string after = State();
  // A source without memberships is refused with status 1, while copying a user to itself is a
  // misuse of the command, status 2.
  RunResult unknown = Zandrik({"copy-user", "55", "4"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(OneMessage(unknown, "user 55 holds no function (no membership)"));
  RunResult same = Zandrik({"copy-user", "4", "4"});
  EXPECT_EQ(same.status, 2);
  EXPECT_TRUE(OneMessage(same, "FROM and TO are both user 4"));
  EXPECT_EQ(State(), after);
}

// Supplies the parameter of the TEST_P bodies; without an instantiation GoogleTest has nothing to
// run them on.
ZANDRIK_INSTANTIATE_CLI_BACKENDS(MembershipAdminTest);

}  // namespace
}  // namespace zandrik::testing
