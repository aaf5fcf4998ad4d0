// The record of changes: every membership granted or revoked, by the tool or by plain SQL, is
// in `zandrik log` with who wrote it; filters, trimming, bad input; checks work without it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli_fixture.h"
#include "test_backend.h"

namespace zandrik::testing {
namespace {

using qirra::db::testing::RawDatabase;
using qirra::db::testing::RawResult;

class ChangeRecordTest : public BackendCliTest {
 protected:
  void SetUp() override {
    BackendCliTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function only. Without this
    // check a skipped case would go on to set up a store that is not available.
    if (IsSkipped()) return;
    SetUpSample();
  }

  // Runs `zandrik log --json` with the filters appended and returns its array of entries, oldest
  // first.
  nlohmann::json Log(const std::vector<std::string>& filters = {}) const {
    std::vector<std::string> args{"log", "--json"};
    args.insert(args.end(), filters.begin(), filters.end());
    RunResult log = Zandrik(args);
    EXPECT_EQ(log.status, 0) << log.err;
    return nlohmann::json::parse(log.out)["changes"];
  }

  // Grants user 9 the menu node of CHART 1 with plain SQL, as a script would.
  void GrantBySql() const {
    // Writes past the tool, so an entry for this row can only come from the store itself. The
    // group's id is looked up because memberships refer to it and not to the key; if no group
    // matched, nothing would be inserted and the count of 3 in the test would fail.
    std::unique_ptr<RawDatabase> db = RawDatabase::Open(store());
    ASSERT_EQ(db->Exec("INSERT INTO wk_memberships (user_id, group_id) SELECT 9, id FROM "
                       "wk_groups WHERE workflow_id = '1300001'"),
              RawResult::kOk);
  }
};

TEST_P(ChangeRecordTest, EveryWriterIsRecordedWithWhoWrote) {
  ASSERT_EQ(Zandrik({"grant", "7", "CHART", "1"}).status, 0);
  ASSERT_EQ(Zandrik({"revoke", "7", "1300001"}).status, 0);
  GrantBySql();

  // The filter keeps the registration's summary out of the count. Granting by CHART 1 and revoking
  // by 1300001 reach the same node, so both appear here.
  nlohmann::json entries = Log({"--function", "1300001"});
  ASSERT_EQ(entries.size(), 3u) << entries.dump();
  const char* changes[] = {"granted", "revoked", "granted"};
  const int users[] = {7, 7, 9};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i]["change"], changes[i]);
    EXPECT_EQ(entries[i]["user"], users[i]);
    EXPECT_EQ(entries[i]["key"], "1300001");
    EXPECT_FALSE(entries[i]["code"].is_null());
    EXPECT_TRUE(entries[i]["time"].get<std::string>().ends_with("Z"));
  }
  EXPECT_LT(entries[0]["seq"], entries[1]["seq"]);
  EXPECT_NE(entries[0]["command"].get<std::string>().find("grant 7 CHART 1"), std::string::npos);
  EXPECT_FALSE(entries[0]["os_user"].is_null());
  EXPECT_FALSE(entries[0]["host"].is_null());
  EXPECT_TRUE(entries[2]["command"].is_null()) << "a script tells no command";
  // Only the direct PostgreSQL run checks these; the SQLite and pooled runs pass over them.
  if (GetParam() == Backend::kPostgresql) {
    EXPECT_EQ(entries[2]["login"], store().login());
    EXPECT_FALSE(entries[2]["client"].is_null());
  }

  // Registration left a summary; the filters pick.
  nlohmann::json all = Log();
  EXPECT_EQ(all[0]["change"], "registered");
  EXPECT_EQ(Log({"--user", "9"}).size(), 1u);
  EXPECT_EQ(Log({"--function", "CHART 1"}).size(), 3u);
  // A start in the far future leaves nothing, and an empty result is still a success.
  EXPECT_EQ(Log({"--since", "2999-01-01"}).size(), 0u);
  RunResult text = Zandrik({"log", "--user", "7"});
  // Two lines, the grant and the revoke of user 7: the text form has no heading, and user 9 is
  // filtered out.
  EXPECT_EQ(Lines(text.out).size(), 2u) << text.out;
  EXPECT_NE(text.out.find("revoked  user 7  key 1300001"), std::string::npos) << text.out;
}

TEST_P(ChangeRecordTest, TrimRemovesOlderEntriesAndIsRecorded) {
  ASSERT_EQ(Zandrik({"grant", "7", "CHART", "1"}).status, 0);
  // The limit lies after every entry, so both existing ones go. The entry about the trim itself
  // must survive although it is older than the limit too.
  RunResult trim = Zandrik({"log", "--trim-before", "2999-01-01T00:00", "--json"});
  ASSERT_EQ(trim.status, 0) << trim.err;
  EXPECT_EQ(nlohmann::json::parse(trim.out)["trimmed"], 2);  // registered, granted
  nlohmann::json left = Log();
  ASSERT_EQ(left.size(), 1u) << left.dump();
  EXPECT_EQ(left[0]["change"], "trimmed");
}

TEST_P(ChangeRecordTest, BadInputIsRefusedAndWritesNothing) {
  // One snapshot serves all cases, so any of them that writes is caught at the end.
  const std::string before = State();
  // Status 2 stands for arguments that are wrong in themselves, such as month 13 or a filter
  // combined with trimming; status 1 for a well-formed name that the store does not know.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"log", "--since", "yesterday"}, 2, "'yesterday' is no time"},
      {{"log", "--trim-before", "2027-13-01"}, 2, "is no time"},
      {{"log", "--user", "0"}, 2, "user"},
      {{"log", "--function", "NOPE 1"}, 1, "no function 'NOPE 1' is registered"},
      {{"log", "--trim-before", "2027-01-01", "--user", "7"}, 2, "run it alone"},
  };
  for (const Case& c : cases) {
    RunResult result = Zandrik(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[1];
    EXPECT_TRUE(OneMessage(result, c.message)) << c.args[1];
  }
  EXPECT_EQ(State(), before);
}

// Checks never read the record: with its table gone, both check paths answer as before. An
// existing store gains the record again at the next init-db.
TEST_P(ChangeRecordTest, ChecksWorkWithoutTheRecordAndInitDbMakesIt) {
  ASSERT_EQ(Zandrik({"grant", "7", "CHART", "1"}).status, 0);
  std::unique_ptr<RawDatabase> db = RawDatabase::Open(store());
  ASSERT_EQ(db->Exec("DROP TABLE wk_change_log"), RawResult::kOk);
  EXPECT_EQ(Zandrik({"check", "7", "CHART", "1"}).out, "allowed\n");
  // The batch form answers one line per question, in order: CHART 1 was granted, CHART 2 was not.
  EXPECT_EQ(Zandrik({"check", "7", "--stdin"}, "CHART 1\nCHART 2\n").out, "1\n0\n");
  RunResult log = Zandrik({"log"});
  // Only the command that reads the record needs its table, and it stops as for a broken setup.
  EXPECT_EQ(log.status, 3);
  EXPECT_TRUE(OneMessage(log, "run 'zandrik init-db'"));

  ASSERT_EQ(Zandrik({"init-db"}).status, 0);
  ASSERT_EQ(Zandrik({"grant", "8", "CHART", "1"}).status, 0);
  nlohmann::json entries = Log();
  // Just the grant to user 8: init-db makes the table anew and does not rebuild the lost entry for
  // user 7, whose membership still stands.
  ASSERT_EQ(entries.size(), 1u) << entries.dump();
  EXPECT_EQ(entries[0]["user"], 8);
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(ChangeRecordTest);
// A second instantiation of the same suite, under its own prefix so that the test names do not
// clash.
ZANDRIK_INSTANTIATE_CLI_THROUGH_POOLER(ChangeRecordTest);

}  // namespace
}  // namespace zandrik::testing
