// _ZandrikAddFunRoot and _ZandrikAddFuntion: the directory calls they make, the records they
// write, and what they hand back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol_test.h"
#include "qirra/wk.h"
#include "zandrik.h"

namespace zandrik::fakes {
namespace {

using Calls = std::vector<Call>;

// Drives the two functions that write the function tree and compares their directory calls and the
// records they send. The root is found by listing the top-level groups, any other node by looking
// up its key. If nothing is found, a code is generated under the parent and a record is added; if
// a node is found, its code is handed back and the record is updated only when the name has
// changed. The code argument carries the parent's code in and the node's own code out, and keeps
// the parent's when the node could not be made.
constexpr char kRoot[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";  // 系统功能
// New nodes below the root carry this address, while the root's stays empty. It is spelled as
// bytes so that the comparison does not depend on the encoding of the source file.
constexpr char kAddress[] = "\x41\xCA\xD0\x42\xC7\xF8";       // A市B区

class TreeWriterTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    dir_ = _wkCreateGroupUserObj();
    // Marks the end of the log after the create call, so made() can leave that call out without
    // clearing the recorder.
    first_ = calls().size();
  }
  void TearDown() override {
    _wkDeleteGroupUserObj(dir_);
    ProtocolTest::TearDown();
  }

  CGroupUserObj* dir() const { return dir_; }
  // The calls made since the handle was created.
  Calls made() const { return Calls(calls().begin() + static_cast<long>(first_), calls().end()); }

  // `code` is the parent's code, and the returned string is what the call left in it. The text
  // "ignored" appears in none of the expected records, so that argument has no effect at any level
  // tested.
  CString AddNode(int level, const char* alt, const char* name, const char* key, const char* code) {
    CString io(code);
    _ZandrikAddFuntion(dir_, level, "ignored", alt, name, key, io);
    return io;
  }

 private:
  CGroupUserObj* dir_ = nullptr;
  std::size_t first_ = 0;
};

Call ListTopLevel() { return {"_wkGetOneGroupSubGroups", {"dir1", "0", "3", "list=null", "1"}}; }
Call Generate(const std::string& parent) {
  return {"_wkGenerateMaxCode", {"dir1", parent, "zeroed", "80"}};
}
Call Lookup(const std::string& key) { return {"_wkGetGroupInfo", {"dir1", "2", key, "0"}}; }
// The summary lists name, code, workflowId, address, level and group type, separated by bars. It
// leaves out the extra texts and reserved bytes, so tests that care about those compare the stored
// record itself.
Call Add(const std::string& summary) { return {"_wkAddGroupInfo", {"dir1", summary}}; }
// The code appears twice: once to pick the record to update and once inside the record that is
// sent.
Call Update(const std::string& code, const std::string& summary) {
  return {"_wkUpdateGroupInfo", {"dir1", "0", code, "0", summary}};
}

// ---- _ZandrikAddFunRoot

TEST_F(TreeWriterTest, RootOfANullHandleIsEmptyAndCallsNothing) {
  EXPECT_TRUE(_ZandrikAddFunRoot(nullptr).IsEmpty());
  EXPECT_TRUE(made().empty());
}

// The whole name has to match: the second entry only begins with the root's name and is passed
// over. Of the two exact matches the first in list order wins, so 3000003 is returned and 3000004
// is never considered.
TEST_F(TreeWriterTest, RootIsTheFirstListedGroupNamedExactlySo) {
  script().topLevelGroups = {MakeGroup("other", "", "3000001"),
                             MakeGroup(std::string(kRoot) + "x", "", "3000002"),
                             MakeGroup(kRoot, "", "3000003"), MakeGroup(kRoot, "", "3000004")};
  script().topLevelGroups[2].level = 4;  // whatever its level
  EXPECT_EQ(_ZandrikAddFunRoot(dir()), "3000003");
  EXPECT_EQ(made(), (Calls{ListTopLevel()}));
}

// The new root gets level 1, group type 3 and neither key nor address, which leaves the gap of
// three bars in the summary.
TEST_F(TreeWriterTest, MissingRootIsGeneratedUnderThreeAndAdded) {
  script().topLevelGroups = {MakeGroup("other", "", "3000001")};
  script().generatedCodes = {"3000002"};
  EXPECT_EQ(_ZandrikAddFunRoot(dir()), "3000002");
  EXPECT_EQ(made(),
            (Calls{ListTopLevel(), Generate("3"), Add(std::string(kRoot) + "|3000002|||1|3")}));
  ASSERT_EQ(Recorder::Instance().records().size(), 1u);
  const GroupInfo& root = Recorder::Instance().records()[0];
  // The summary does not show the extra texts, so they are checked on the record.
  EXPECT_EQ(root.extraText1[0], 0);
  EXPECT_EQ(root.extraText2[0], 0);
}

// No code is scripted, so the generation fails. The function must stop there, since adding would
// store a root without a code.
TEST_F(TreeWriterTest, RootWithoutACodeIsEmptyAndNothingIsAdded) {
  EXPECT_TRUE(_ZandrikAddFunRoot(dir()).IsEmpty());
  EXPECT_EQ(made(), (Calls{ListTopLevel(), Generate("3")}));
}

// ---- _ZandrikAddFuntion: the checks that end the call at once

struct GuardCase {
  const char* what;
  bool nullHandle;
  int level;
  const char* name;
  const char* key;
  // Makes a failing case print its label; without it the test library would dump the struct's
  // bytes.
  friend void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.what; }
};

class TreeWriterGuardTest : public TreeWriterTest,
                            public ::testing::WithParamInterface<GuardCase> {};

// Returning early must leave the parent's code in place, because the caller goes on using that
// string.
TEST_P(TreeWriterGuardTest, CallsNothingAndLeavesTheCode) {
  const GuardCase& c = GetParam();
  CString io("parent");
  _ZandrikAddFuntion(c.nullHandle ? nullptr : dir(), c.level, "x", "alt", c.name, c.key, io);
  EXPECT_EQ(io, "parent");
  EXPECT_TRUE(made().empty()) << ::testing::PrintToString(made());
}

// Which argument must not be empty depends on the level: the name for levels 1 and 2, the key from
// level 3 up. Levels below 1 are turned away whatever the texts are.
INSTANTIATE_TEST_SUITE_P(Cases, TreeWriterGuardTest,
                         ::testing::Values(GuardCase{"null_handle", true, 4, "name", "key"},
                                           GuardCase{"level_0", false, 0, "name", "key"},
                                           GuardCase{"level_negative", false, -3, "name", "key"},
                                           GuardCase{"empty_name_level_1", false, 1, "", "key"},
                                           GuardCase{"empty_name_level_2", false, 2, "", "key"},
                                           GuardCase{"empty_key_level_3", false, 3, "name", ""},
                                           GuardCase{"empty_key_level_4", false, 4, "name", ""},
                                           GuardCase{"empty_key_level_9", false, 9, "name", ""}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- which argument is the name and which the key, by level

struct LevelCase {
  int level;
  std::string lookedUpKey;
  std::string addedSummary;
  friend void PrintTo(const LevelCase& c, std::ostream* out) { *out << "level " << c.level; }
};

class TreeWriterLevelTest : public TreeWriterTest,
                            public ::testing::WithParamInterface<LevelCase> {};

// The script holds no node, so the lookup fails and the full path runs: lookup, generation under
// "P", add.
TEST_P(TreeWriterLevelTest, NewNodeIsLookedUpByItsKeyAndAddedUnderTheParent) {
  const LevelCase& c = GetParam();
  script().generatedCodes = {"P000001"};
  EXPECT_EQ(AddNode(c.level, "ALT", "NAME", "KEY", "P"), "P000001");
  EXPECT_EQ(made(), (Calls{Lookup(c.lookedUpKey), Generate("P"), Add(c.addedSummary)}));
}

// The code with the bars around it, so "NAME" + kA + "KEY|" reads NAME|P000001|KEY|. It is defined
// before the suite because the cases are built from it.
const std::string kA = std::string("|P000001|");
// Two levels swap their arguments: level 2 uses the ALT text as the key, and level 3 uses it as
// the name. The others take NAME and KEY as they come.
INSTANTIATE_TEST_SUITE_P(
    Levels, TreeWriterLevelTest,
    ::testing::Values(LevelCase{1, "KEY", "NAME" + kA + "KEY|" + kAddress + "|1|3"},
                      LevelCase{2, "ALT", "NAME" + kA + "ALT|" + kAddress + "|2|3"},
                      LevelCase{3, "KEY", "ALT" + kA + "KEY|" + kAddress + "|3|3"},
                      LevelCase{4, "KEY", "NAME" + kA + "KEY|" + kAddress + "|4|3"},
                      LevelCase{5, "KEY", "NAME" + kA + "KEY|" + kAddress + "|5|3"},
                      // The level's low 16 bits: 70000 = 0x11170.
                      LevelCase{70000, "KEY", "NAME" + kA + "KEY|" + kAddress + "|4464|3"}),
    [](const auto& info) { return "level_" + std::to_string(info.param.level); });

// At level 2 the key comes from the ALT argument, and neither that nor the key argument is checked
// for being empty, so the lookup goes ahead with the empty text.
TEST_F(TreeWriterTest, ClassLevelTakesAnEmptyDescriptionAsItsKey) {
  script().generatedCodes = {"R000001"};
  EXPECT_EQ(AddNode(2, "", "CLASS", "", "R"), "R000001");
  EXPECT_EQ(made()[0], Lookup(""));
}

TEST_F(TreeWriterTest, NewRecordCarriesNothingBeyondItsFields) {
  script().generatedCodes = {"P000001"};
  AddNode(4, "ALT", "NAME", "KEY", "P");
  ASSERT_EQ(Recorder::Instance().records().size(), 1u);
  GroupInfo expected;
  // The whole record is compared byte by byte, so unused bytes must be zero on both sides. A new
  // record that is not cleared before its fields are filled would fail here.
  std::memset(&expected, 0, sizeof expected);
  std::memcpy(expected.name, "NAME", 4);
  std::memcpy(expected.code, "P000001", 7);
  std::memcpy(expected.workflowId, "KEY", 3);
  std::memcpy(expected.address, kAddress, 6);
  expected.level = 4;
  expected.groupType = 3;
  EXPECT_EQ(std::memcmp(&Recorder::Instance().records()[0], &expected, sizeof expected), 0);
}

// Without a code nothing may be added, and the caller gets back the "P" it passed in.
TEST_F(TreeWriterTest, FailedGenerationLeavesTheParentCodeAndAddsNothing) {
  EXPECT_EQ(AddNode(4, "ALT", "NAME", "KEY", "P"), "P");
  EXPECT_EQ(made(), (Calls{Lookup("KEY"), Generate("P")}));
}

// A node that the directory did not store is no parent: the caller keeps its own code.
TEST_F(TreeWriterTest, FailedAddLeavesTheParentCode) {
  script().generatedCodes = {"P000001"};
  // The add of this code is logged and then fails, so the generated code has to be dropped
  // although it was already in hand.
  script().failingAdds = {"P000001"};
  EXPECT_EQ(AddNode(4, "ALT", "NAME", "KEY", "P"), "P");
  EXPECT_EQ(made(), (Calls{Lookup("KEY"), Generate("P"),
                           Add("NAME|P000001|KEY|" + std::string(kAddress) + "|4|3")}));
}

TEST_F(TreeWriterTest, RootThatWasNotAddedIsEmpty) {
  script().generatedCodes = {"3000001"};
  script().failingAdds = {"3000001"};
  EXPECT_TRUE(_ZandrikAddFunRoot(dir()).IsEmpty());
  // The list, the generation and the add that failed; the generated 3000001 is not returned.
  EXPECT_EQ(made().size(), 3u);
}

// Another writer made the node between the lookup and the generation: the writer looks again
// instead of making a second one.
TEST_F(TreeWriterTest, AWriterToldToLookAgainLooksAgain) {
  // The first generation answers with the mark to look again and the second with a code. In
  // between the key must be looked up once more; here it is still missing, so the second round
  // ends in an add.
  script().generatedCodes = {Script::kLookAgain, "P000001"};
  EXPECT_EQ(AddNode(4, "ALT", "NAME", "KEY", "P"), "P000001");
  EXPECT_EQ(made(), (Calls{Lookup("KEY"), Generate("P"), Lookup("KEY"), Generate("P"),
                           Add("NAME|P000001|KEY|" + std::string(kAddress) + "|4|3")}));

  script().generatedCodes = {Script::kLookAgain, "3000001"};
  // The log already holds the calls for the first node, so the root's calls are cut out from this
  // position.
  std::size_t before = made().size();
  EXPECT_EQ(_ZandrikAddFunRoot(dir()), "3000001");
  Calls all = made();
  Calls root(all.begin() + static_cast<long>(before), all.end());
  EXPECT_EQ(root, (Calls{ListTopLevel(), Generate("3"), ListTopLevel(), Generate("3"),
                         Add(std::string(kRoot) + "|3000001|||1|3")}));
}

// An empty parent code is not among the early exits; it reaches the generation as it is.
TEST_F(TreeWriterTest, EmptyParentCodeIsHandedToTheGeneration) {
  script().generatedCodes = {"000001"};
  EXPECT_EQ(AddNode(4, "ALT", "NAME", "KEY", ""), "000001");
  EXPECT_EQ(made()[1], Generate(""));
}

// ---- a node that exists

TEST_F(TreeWriterTest, FoundNodeGivesItsCodeAndKeepsItsPlace) {
  // The lookup is by key alone, so the parent passed below does not matter: the node is not moved,
  // and the name is equal, so no update follows.
  script().groupsByWorkflowId["1200007"] = MakeGroup("Print", "1200007", "3000001000001");
  EXPECT_EQ(AddNode(4, "REPORT", "Print", "1200007", "other-parent"), "3000001000001");
  EXPECT_EQ(made(), (Calls{Lookup("1200007")}));
}

// A stored name, the name written over it, and whether that has to cause an update.
struct RenameCase {
  const char* what;
  std::string stored;
  std::string written;
  bool updates;
  friend void PrintTo(const RenameCase& c, std::ostream* out) { *out << c.what; }
};

class TreeWriterRenameTest : public TreeWriterTest,
                             public ::testing::WithParamInterface<RenameCase> {};

// Names that differ only in the case of ASCII letters count as equal, so the stored spelling stays
// and the lookup is the only call.
TEST_P(TreeWriterRenameTest, UpdatesOnlyWhenTheNameDiffersBeyondAsciiCase) {
  const RenameCase& c = GetParam();
  GroupInfo stored = MakeGroup(c.stored, "7", "C1");
  std::memcpy(stored.address, kAddress, 6);
  stored.level = 4;
  script().groupsByWorkflowId["7"] = stored;
  EXPECT_EQ(AddNode(4, "P", c.written.c_str(), "7", "parent"), "C1");
  Calls expected{Lookup("7")};
  // Only the name in the summary is new; code, key, address, level and type are the stored ones.
  if (c.updates) expected.push_back(Update("C1", c.written + "|C1|7|" + kAddress + "|4|3"));
  EXPECT_EQ(made(), expected);
}

// The comparison has to walk in characters, not bytes. Folding 0x41 and 0x61 inside a pair would
// make two different characters look equal and lose the rename. In lead_byte_then_letter the x and
// X match, but the pair before them differs, so the update is still due.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeWriterRenameTest,
    ::testing::Values(RenameCase{"same", "Print", "Print", false},
                      RenameCase{"ascii_case", "print", "PRINT", false},
                      RenameCase{"mixed_case_with_chinese",
                                 "a\xB4\xF2\xD3\xA1"
                                 "b",
                                 "A\xB4\xF2\xD3\xA1"
                                 "B",
                                 false},
                      RenameCase{"new_name", "Print", "Print all", true},
                      // 81 41 and 81 61 are two double-byte characters, not a letter's cases.
                      RenameCase{"trail_byte_0x41_against_0x61", "\x81\x41", "\x81\x61", true},
                      RenameCase{"lead_byte_then_letter", "\x81\x41x", "\x81\x61X", true},
                      RenameCase{"shorter", "Printer", "Print", true}),
    [](const auto& info) { return std::string(info.param.what); });

// An update starts from the record that was looked up, so fields the writer does not set survive:
// level 9 stays although the call asks for 4, and so do the extra texts and reserved bytes.
TEST_F(TreeWriterTest, RenameSendsBackEveryOtherFieldAsLookedUp) {
  GroupInfo stored = MakeGroup("old", "7", "C1");
  std::memcpy(stored.reservedHead, "HEAD", 4);
  std::memcpy(stored.extraText1, "one", 3);
  std::memcpy(stored.extraText2, "two", 3);
  std::memcpy(stored.reservedTail, "TAILtail", 8);
  std::memcpy(stored.address, "addr", 4);
  stored.level = 9;
  stored.groupType = 5;
  std::memset(stored.name + 4, 'z', sizeof stored.name - 4);  // bytes after the terminator
  script().groupsByWorkflowId["7"] = stored;

  AddNode(4, "P", "new", "7", "parent");

  ASSERT_EQ(Recorder::Instance().records().size(), 1u);
  GroupInfo expected = stored;
  // The full name field is expected to be zero after "new". Copying only the new text and its
  // terminator would leave the old z bytes behind and fail the comparison.
  std::memset(expected.name, 0, sizeof expected.name);
  std::memcpy(expected.name, "new", 3);
  EXPECT_EQ(std::memcmp(&Recorder::Instance().records()[0], &expected, sizeof expected), 0);
}

// A name of 70 bytes is stored as its first 64. The later comparison uses the uncut name, so 70
// against 64 bytes differs each time and the same cut name is written again.
TEST_F(TreeWriterTest, LongNameIsCutAndRewrittenByEveryLaterWrite) {
  std::string longName(70, 'n');
  std::string cut(64, 'n');
  script().generatedCodes = {"C1"};
  AddNode(4, "P", longName.c_str(), "7", "parent");
  EXPECT_EQ(made().back(), Add(cut + "|C1|7|" + kAddress + "|4|3"));

  // Gives the record just added back to the lookup, so the second call finds the node with its
  // name already cut.
  script().groupsByWorkflowId["7"] = Recorder::Instance().records()[0];
  AddNode(4, "P", longName.c_str(), "7", "parent");
  EXPECT_EQ(made().back(), Update("C1", cut + "|C1|7|" + kAddress + "|4|3"));
}

// The key is cut before the lookup, not only when stored: 44 bytes become the first 40 in both
// places. Looking up the uncut key would miss the stored node and add it a second time.
TEST_F(TreeWriterTest, LongKeyIsLookedUpAndStoredAsItsFirstFortyBytes) {
  std::string key = std::string(40, 'k') + "tail";
  script().generatedCodes = {"C1"};
  AddNode(4, "P", "name", key.c_str(), "parent");
  EXPECT_EQ(made().front(), Lookup(std::string(40, 'k')));
  EXPECT_EQ(made().back(), Add("name|C1|" + std::string(40, 'k') + "|" + kAddress + "|4|3"));
}

// Neither function deletes the handle it is given, so a whole tree can be written through one
// handle, with the root's code passed on as the parent of the next node.
TEST_F(TreeWriterTest, TheHandleIsLeftOpen) {
  script().generatedCodes = {"R1", "C1"};
  CString root = _ZandrikAddFunRoot(dir());
  EXPECT_EQ(AddNode(2, "demo", "CLASS", "", root), "C1");
  EXPECT_TRUE(callsOf("_wkDeleteGroupUserObj").empty());
}

}  // namespace
}  // namespace zandrik::fakes
