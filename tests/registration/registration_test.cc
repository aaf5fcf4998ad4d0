// _ZandrikInit and the tree writer on the real platform, on each backend: catalogues as a host
// ships them, what they leave in FUN_PERMISSIONS and the function tree, and how a repeated run
// updates in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "generated_catalogue.h"
#include "integration_test.h"
#include "qirra/module.h"
#include "qirra/xml.h"
#include "registry_view.h"
#include "zandrik.h"

namespace zandrik::testing {
namespace {

// Written as byte escapes, so the expected code page 936 bytes do not depend on how this source
// file is encoded.
constexpr char kRoot[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";  // 系统功能
// Expected on the nodes below the root; the root itself is stored with an empty address.
constexpr char kAddress[] = "\x41\xCA\xD0\x42\xC7\xF8";       // A市B区

// The smallest full catalogue. The tests expect an entry's key to be the plug-in ID times 100000
// plus the entry ID: 12 and 7 give "1200007", 12 and 8 give "1200008".
constexpr char kOneClass[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <FunClass name="office" demo="class-office">
    <Plugin name="Report" demo="Reports" ID="12">
      <Menu name="Print" ID="7"/>
      <Menu name="Export" ID="8"/>
    </Plugin>
  </FunClass>
</root>
)";

class RegistrationTest : public IntegrationTest {
 protected:
  void TearDown() override {
    // EXPECT and not ASSERT, because a failed ASSERT would return here and skip the base class's
    // TearDown.
    EXPECT_EQ(xmlLiveObjectCount(), 0) << "an XML object was left alive";
    IntegrationTest::TearDown();
  }
  // A second call within a test replaces the catalogue for the next run. Tests that never call it
  // run with no catalogue at all.
  void WriteCatalogue(std::string_view xml) { world().dir().Write("XMLS/FUN_LIST.XML", xml); }
};

// Every node below the root was made under its parent: its code is its parent's and six digits.
void ExpectEveryNodeUnderItsParent(const std::vector<StoredGroup>& groups) {
  // Filled completely before any node is checked, so the check does not rely on parents coming
  // before children in `groups`.
  std::map<std::string, int> levels;  // code -> level
  for (const StoredGroup& group : groups) levels[group.code] = group.level;
  for (const StoredGroup& group : groups) {
    // The root has no stored parent: its code is "3" and six digits, so cutting off the digits
    // must leave "3".
    if (group.level == 1) {
      EXPECT_EQ(ParentCode(group), "3") << ::testing::PrintToString(group);
      continue;
    }
    auto parent = levels.find(ParentCode(group));
    // The end() test comes first because parent->second may not be read when the code was not
    // found. The level must be exactly one less, so this helper does not suit a tree where entries
    // hang directly under a class, as after a plug-in with an empty ID.
    EXPECT_TRUE(parent != levels.end() && parent->second == group.level - 1)
        << "no parent one level up for " << ::testing::PrintToString(group);
  }
}

TEST_P(RegistrationTest, OneClassOnePluginTwoEntries) {
  WriteCatalogue(kOneClass);
  _ZandrikInit();

  std::vector<StoredGroup> groups = ReadGroups();
  // ASSERT, since groups[0] below needs a group to be there. Five are the root, one class, one
  // plug-in and two entries.
  ASSERT_EQ(groups.size(), 5u) << ::testing::PrintToString(groups);
  // Groups come ordered by code, and the root's code is the beginning of every code below it, so
  // the root sorts first.
  StoredGroup root = groups[0];
  // Codes are generated, so the expected value borrows the code just read and this line compares
  // the other fields. The ParentCode checks further down are what test the codes.
  EXPECT_EQ(root, (StoredGroup{kRoot, root.code, "", "", 1, 3}));
  StoredGroup office = GroupWithKey(groups, 2, "class-office");
  StoredGroup report = GroupWithKey(groups, 3, "12");
  StoredGroup print = GroupWithKey(groups, 4, "1200007");
  StoredGroup exportNode = GroupWithKey(groups, 4, "1200008");
  // A class node takes its name in upper case and is keyed by its demo text. A plug-in node is
  // instead named by its demo text, unchanged, and keyed by its ID.
  EXPECT_EQ(office, (StoredGroup{"OFFICE", office.code, "class-office", kAddress, 2, 3}));
  EXPECT_EQ(report, (StoredGroup{"Reports", report.code, "12", kAddress, 3, 3}));
  EXPECT_EQ(print, (StoredGroup{"Print", print.code, "1200007", kAddress, 4, 3}));
  EXPECT_EQ(exportNode.name, "Export");
  EXPECT_EQ(ParentCode(office), root.code);
  EXPECT_EQ(ParentCode(report), office.code);
  EXPECT_EQ(ParentCode(print), report.code);
  EXPECT_EQ(ParentCode(exportNode), report.code);

  // In the rows it is the plug-in's name that is put in upper case ("Report" becomes "REPORT");
  // its description and the entry's name stay as written.
  EXPECT_EQ(ReadRows(),
            (std::vector<StoredRow>{{"12", "REPORT", "Reports", "7", "Print", "1200007"},
                                    {"12", "REPORT", "Reports", "8", "Export", "1200008"}}));
}

TEST_P(RegistrationTest, SecondRunAddsAndChangesNothing) {
  WriteCatalogue(kOneClass);
  _ZandrikInit();
  std::vector<StoredGroup> groups = ReadGroups();
  std::vector<StoredRow> rows = ReadRows();
  _ZandrikInit();
  // Equality of groups includes the code, so a node deleted and made again under a new code would
  // fail here too.
  EXPECT_EQ(ReadGroups(), groups);
  EXPECT_EQ(ReadRows(), rows);
}

TEST_P(RegistrationTest, RenamedEntryRewritesItsRowAndRenamesItsNodeInPlace) {
  WriteCatalogue(kOneClass);
  _ZandrikInit();
  StoredGroup before = GroupWithKey(ReadGroups(), 4, "1200007");

  std::string renamed = kOneClass;
  // The first "Print" in the text is the entry's name. Its ID stays 7, so the key stays "1200007"
  // and the second run can find the node it has to rename.
  renamed.replace(renamed.find("Print"), 5, "Print all");
  WriteCatalogue(renamed);
  _ZandrikInit();

  std::vector<StoredGroup> groups = ReadGroups();
  EXPECT_EQ(groups.size(), 5u);
  StoredGroup after = GroupWithKey(groups, 4, "1200007");
  // Permissions are granted on a node's code, so a rename must keep the code for existing grants
  // to go on applying.
  EXPECT_EQ(after.code, before.code);
  EXPECT_EQ(after.name, "Print all");
  EXPECT_EQ(ReadRows(),
            (std::vector<StoredRow>{{"12", "REPORT", "Reports", "7", "Print all", "1200007"},
                                    {"12", "REPORT", "Reports", "8", "Export", "1200008"}}));
}

TEST_P(RegistrationTest, NameDifferingOnlyInAsciiCaseKeepsTheStoredName) {
  WriteCatalogue(kOneClass);
  _ZandrikInit();
  std::string recased = kOneClass;
  recased.replace(recased.find("Print"), 5, "PRINT");
  WriteCatalogue(recased);
  _ZandrikInit();
  // Unlike the change to "Print all", a name that differs only in case is taken as equal, and the
  // node is not renamed.
  EXPECT_EQ(GroupWithKey(ReadGroups(), 4, "1200007").name, "Print");
  // The row is rewritten with the catalogue's values all the same.
  EXPECT_EQ(ReadRows()[0].menuName, "PRINT");
}

TEST_P(RegistrationTest, EntryWithAnEmptyIdBetweenTwoGoodOnesIsSkipped) {
  // The faulty entry stands in the middle to show that the loop goes on after it: "two" must still
  // be registered, with key 3 * 100000 + 2 = "300002".
  WriteCatalogue(R"(<root><FunClass name="c" demo="d"><Plugin name="p" demo="P" ID="3">
      <Menu name="one" ID="1"/><Menu name="none" ID=""/><Menu name="two" ID="2"/>
    </Plugin></FunClass></root>)");
  _ZandrikInit();
  EXPECT_EQ(ReadRows(), (std::vector<StoredRow>{{"3", "P", "P", "1", "one", "300001"},
                                                {"3", "P", "P", "2", "two", "300002"}}));
  EXPECT_EQ(CountByLevel(ReadGroups()), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 2}}));
}

TEST_P(RegistrationTest, PluginWithAnEmptyIdPutsItsEntriesUnderTheClassNode) {
  WriteCatalogue(R"(<root><FunClass name="c" demo="d"><Plugin name="p" demo="P" ID="">
      <Menu name="one" ID="1"/><Menu name="two" ID="2"/>
    </Plugin></FunClass></root>)");
  _ZandrikInit();
  // The rows are written with an empty plug-in ID, which counts as zero in the key: 0 * 100000 + 1
  // gives "1".
  EXPECT_EQ(ReadRows(), (std::vector<StoredRow>{{"", "P", "P", "1", "one", "1"},
                                                {"", "P", "P", "2", "two", "2"}}));
  std::vector<StoredGroup> groups = ReadGroups();
  // Level 3 is missing from the map because no plug-in node is made, yet the entries keep level 4
  // and hang from the level 2 node.
  EXPECT_EQ(CountByLevel(groups), (std::map<int, int>{{1, 1}, {2, 1}, {4, 2}}));
  std::string classCode = GroupWithKey(groups, 2, "d").code;
  EXPECT_EQ(ParentCode(GroupWithKey(groups, 4, "1")), classCode);
  EXPECT_EQ(ParentCode(GroupWithKey(groups, 4, "2")), classCode);
}

TEST_P(RegistrationTest, DeeperRootAndFollowingSiblingsOfOtherNames) {
  // The class before <root> and the element before the first FunClass must be passed over. After
  // that first FunClass position decides and not the name, so Group, Item and Entry are read as
  // class, plug-in and entry.
  WriteCatalogue(R"(<catalogue>
      <FunClass name="outside" demo="not-read"><Plugin name="x" demo="x" ID="9"><Menu name="x" ID="9"/></Plugin></FunClass>
      <root>
        <Preface name="before" demo="not-read-either"/>
        <FunClass name="first" demo="k1"><Plugin name="a" demo="A" ID="1"><Menu name="m" ID="1"/></Plugin></FunClass>
        <Group name="second" demo="k2"><Item name="b" demo="B" ID="2"><Entry name="n" ID="2"/></Item></Group>
      </root>
    </catalogue>)");
  _ZandrikInit();
  std::vector<StoredGroup> groups = ReadGroups();
  EXPECT_EQ(CountByLevel(groups), (std::map<int, int>{{1, 1}, {2, 2}, {3, 2}, {4, 2}}));
  EXPECT_EQ(GroupWithKey(groups, 2, "k1").name, "FIRST");
  EXPECT_EQ(GroupWithKey(groups, 2, "k2").name, "SECOND");
  EXPECT_EQ(ReadRows(), (std::vector<StoredRow>{{"1", "A", "A", "1", "m", "100001"},
                                                {"2", "B", "B", "2", "n", "200002"}}));
}

TEST_P(RegistrationTest, IndentedCatalogueWithCommentsRegistersFully) {
  // Comments, a processing instruction and the white space of the indentation all stand between
  // the elements here. None of them may end a list of siblings early or be counted as an element.
  WriteCatalogue(R"(<?xml version="1.0"?>
<!-- the host's functions -->
<root>
  <!-- office functions -->
  <FunClass name="office" demo="class-office">
    <!-- reports come first -->
    <Plugin name="Report" demo="Reports" ID="12">
      <!-- printing -->
      <?host-hint keep?>
      <Menu name="Print" ID="7"/>

      <!-- exporting -->
      <Menu name="Export" ID="8"/>
    </Plugin>
    <Plugin name="Mail" demo="Mails" ID="13">
      <Menu name="Send" ID="1"/>
    </Plugin>
  </FunClass>
</root>
)");
  _ZandrikInit();
  std::vector<StoredGroup> groups = ReadGroups();
  EXPECT_EQ(CountByLevel(groups), (std::map<int, int>{{1, 1}, {2, 1}, {3, 2}, {4, 3}}));
  ExpectEveryNodeUnderItsParent(groups);
  EXPECT_EQ(ReadRows().size(), 3u);
}

TEST_P(RegistrationTest, PluginWithOnlyACommentGetsItsNodeButNoEntries) {
  WriteCatalogue(R"(<root><FunClass name="c" demo="d">
      <Plugin name="p" demo="P" ID="3"><!-- entries to come --></Plugin>
      <Plugin name="q" demo="Q" ID="4"/>
    </FunClass></root>)");
  _ZandrikInit();
  std::vector<StoredGroup> groups = ReadGroups();
  // No level 4 in the map: neither the comment inside the first plug-in nor the empty second
  // plug-in yields an entry.
  EXPECT_EQ(CountByLevel(groups), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(GroupWithKey(groups, 3, "3").name, "P");
  EXPECT_TRUE(ReadRows().empty());
}

// The same catalogue in GB2312 and in UTF-8 leaves the same code page 936 bytes.
constexpr char kChineseCp936[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
    "<root><FunClass name=\"\xB2\xC6\xCE\xF1\" demo=\"cw\">"
    "<Plugin name=\"rep\" demo=\"\xB1\xA8\xB1\xED\" ID=\"5\">"
    "<Menu name=\"\xB4\xF2\xD3\xA1\" ID=\"1\"/></Plugin></FunClass></root>";
constexpr char kChineseUtf8[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<root><FunClass name=\"财务\" demo=\"cw\">"
    "<Plugin name=\"rep\" demo=\"报表\" ID=\"5\">"
    "<Menu name=\"打印\" ID=\"1\"/></Plugin></FunClass></root>";

void ExpectChineseCatalogueRegistered() {
  EXPECT_EQ(ReadRows(), (std::vector<StoredRow>{
                            {"5", "REP", "\xB1\xA8\xB1\xED", "1", "\xB4\xF2\xD3\xA1", "500001"}}));
  std::vector<StoredGroup> groups = ReadGroups();
  // The class name is the one that gets put in upper case. These bytes all lie above the ASCII
  // range, so they must come through unchanged.
  EXPECT_EQ(GroupWithKey(groups, 2, "cw").name, "\xB2\xC6\xCE\xF1");
  EXPECT_EQ(GroupWithKey(groups, 3, "5").name, "\xB1\xA8\xB1\xED");
  EXPECT_EQ(GroupWithKey(groups, 4, "500001").name, "\xB4\xF2\xD3\xA1");
}

TEST_P(RegistrationTest, Gb2312CatalogueWritesCodePage936Bytes) {
  WriteCatalogue(kChineseCp936);
  _ZandrikInit();
  ExpectChineseCatalogueRegistered();
}

TEST_P(RegistrationTest, Utf8CatalogueWritesTheSameBytes) {
  WriteCatalogue(kChineseUtf8);
  _ZandrikInit();
  ExpectChineseCatalogueRegistered();
}

TEST_P(RegistrationTest, KindThreeWritesNothing) {
  world().SetKind(PermissionWorld::kDataSource, 3);
  // The catalogue is a good one, so the data source's kind is the only thing left that can stop
  // the writing.
  WriteCatalogue(kOneClass);
  _ZandrikInit();
  EXPECT_TRUE(ReadRows().empty());
  EXPECT_TRUE(ReadGroups().empty());
}

TEST_P(RegistrationTest, MissingCatalogueWritesNothing) {
  _ZandrikInit();
  EXPECT_TRUE(ReadRows().empty());
  EXPECT_TRUE(ReadGroups().empty());
}

TEST_P(RegistrationTest, MalformedCatalogueWritesNothing) {
  // The text breaks off inside the Plugin tag, after a complete class tag. Not even the root or
  // that class may be stored, so nothing can be written before the whole text has been parsed.
  WriteCatalogue("<root><FunClass name=\"c\" demo=\"d\"><Plugin");
  _ZandrikInit();
  EXPECT_TRUE(ReadGroups().empty());
}

TEST_P(RegistrationTest, GrantingAMenuNodeAllowsThatEntryOnly) {
  WriteCatalogue(kOneClass);
  _ZandrikInit();
  // Granted on the entry's own node, not on the plug-in above it, so entry 8 beside it must stay
  // refused.
  world().Grant(42, GroupWithKey(ReadGroups(), 4, "1200007").code);

  // The plug-in's name is matched without regard to case, and this call takes the entry ID as
  // text, where the cached query below takes a number.
  EXPECT_EQ(_ZandrikFunIsExist(42, "report", "7"), 1);
  EXPECT_EQ(_ZandrikFunIsExist(42, "Report", "8"), 0);
  EXPECT_EQ(_ZandrikFunIsExist(43, "Report", "7"), 0);

  CZandrikObj* cache = _FunPvCreate();
  ASSERT_NE(cache, nullptr);
  // The cache is loaded for one user before it is asked; the queries after it name no user. It
  // must give the same answers as the direct calls.
  EXPECT_EQ(_FunPvInitObj(cache, 42), 1);
  EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 7), 1);
  EXPECT_EQ(_FunPvIsFunExist(cache, "report", 8), 0);
  _FunPvDelete(cache);
}

TEST_P(RegistrationTest, HostDrivenTreeWriterOnAnOpenHandle) {
  CGroupUserObj* handle = _ZandrikInitGruObj();
  ASSERT_NE(handle, nullptr);
  CString root = _ZandrikAddFunRoot(handle);
  EXPECT_EQ(_ZandrikAddFunRoot(handle), root);  // found, not made again
  // `code` goes in as the parent's code and comes back as the code of the node written. Chaining
  // the calls through it builds the levels, and each code needed later has to be copied before the
  // next call overwrites it.
  CString code = root;
  _ZandrikAddFuntion(handle, 2, "", "demo", "CLASS", "", code);
  CString classCode = code;
  _ZandrikAddFuntion(handle, 3, "", "Plug-in", "p", "77", code);
  CString pluginCode = code;
  // Written again under another parent: found by its key, it keeps its place.
  code = root;
  _ZandrikAddFuntion(handle, 3, "", "Plug-in renamed", "p", "77", code);
  EXPECT_EQ(code, pluginCode);
  _wkDeleteGroupUserObj(handle);

  std::vector<StoredGroup> groups = ReadGroups();
  EXPECT_EQ(CountByLevel(groups), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
  StoredGroup plugin = GroupWithKey(groups, 3, "77");
  EXPECT_EQ(plugin.name, "Plug-in renamed");
  // The second write named the root as parent, but the node must still stand under the class; only
  // its name has changed.
  EXPECT_EQ(ParentCode(plugin), std::string(classCode.View()));
}

class RegistrationWithoutTableTest : public RegistrationTest {
  Schema schema() const override { return Schema::kDirectoryOnly; }
};

TEST_P(RegistrationWithoutTableTest, EntriesGetNeitherRowNorMenuNode) {
  WriteCatalogue(kOneClass);
  _ZandrikInit();
  // Class and plug-in nodes are still made, but level 4 stays empty: an entry whose row cannot be
  // stored must not get a node either.
  EXPECT_EQ(CountByLevel(ReadGroups()), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
}

// The tree and rows of one run of GeneratedCatalogue(classes, plugins, entries): one node a key
// at each level, each under its parent, and a row for every entry.
void ExpectGeneratedTree(const std::vector<StoredGroup>& groups, const std::vector<StoredRow>& rows,
                         int classes, int plugins, int entries) {
  EXPECT_EQ(CountByLevel(groups),
            (std::map<int, int>{
                {1, 1}, {2, classes}, {3, classes * plugins}, {4, classes * plugins * entries}}));
  ExpectEveryNodeUnderItsParent(groups);
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(classes * plugins * entries));
}

TEST_P(RegistrationTest, TenThousandEntries) {
  constexpr int kClasses = 10, kPlugins = 10, kEntries = 100;
  WriteCatalogue(GeneratedCatalogue(kClasses, kPlugins, kEntries));

  _ZandrikInit();

  std::vector<StoredGroup> groups = ReadGroups();
  std::vector<StoredRow> rows = ReadRows();
  ExpectGeneratedTree(groups, rows, kClasses, kPlugins, kEntries);
  // Failures inside the helper do not stop this test, so it ends here before looking up single
  // nodes in a tree already known to be wrong.
  ASSERT_FALSE(HasFailure());
  // Plug-ins are numbered on across the classes, so the last of 10 * 10 has ID 100, and its entry
  // 42 has key 100 * 100000 + 42 = "10000042".
  EXPECT_EQ(ParentCode(GroupWithKey(groups, 4, "10000042")), GroupWithKey(groups, 3, "100").code);
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      StoredRow{"100", "PLUGIN100", "P100", "42", "entry42", "10000042"}),
            rows.end());
}

// Hosts may register from several threads at once, as from several processes: each node is
// made once, under its parent, and each entry gets one row.
TEST_P(RegistrationTest, ThreadsRegisteringAtOnceLeaveTheTreeOfOneRun) {
  // One run gives 2 classes, 6 plug-ins and 120 entries. Four threads must leave those same
  // counts, not four times as many.
  constexpr int kClasses = 2, kPlugins = 3, kEntries = 20, kThreads = 4;
  WriteCatalogue(GeneratedCatalogue(kClasses, kPlugins, kEntries));
  // The application directory is a setting of each thread.
  const std::string module = AfxGetModuleFileName().GetString();
  std::vector<std::thread> hosts;
  for (int i = 0; i < kThreads; ++i)
    hosts.emplace_back([&module] {
      // Set inside the thread, before the run, because the value the test's own thread has does
      // not carry over to a new one.
      AfxModuleFileNameScope scope(module.c_str());
      _ZandrikInit();
    });
  // The threads hold `module` by reference and are still writing until they end, so they are
  // joined before the state is read and before `module` goes out of scope.
  for (std::thread& host : hosts) host.join();

  ExpectGeneratedTree(ReadGroups(), ReadRows(), kClasses, kPlugins, kEntries);
}

ZANDRIK_INSTANTIATE_EVERY_BACKEND(RegistrationTest);
// The main suite runs a second time through the pooler; the suite without the table runs on the
// plain backends only.
ZANDRIK_INSTANTIATE_THROUGH_POOLER(RegistrationTest);
ZANDRIK_INSTANTIATE_EVERY_BACKEND(RegistrationWithoutTableTest);

}  // namespace
}  // namespace zandrik::testing
