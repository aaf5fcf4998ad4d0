// _ZandrikInit against the recording fakes: the order of its calls, the running code that
// places each node, the silent stops, the skips, and the XML layer's exceptions, after which
// every handle and XML object is still released.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue_import.h"

#include "protocol_test.h"
#include "qirra/comerror.h"
#include "qirra/module.h"
#include "qirra/xml.h"
#include "temp_dir.h"
#include "xml_script.h"
#include "zandrik.h"

namespace zandrik::fakes {
namespace {

using Calls = std::vector<Call>;

constexpr char kRoot[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";  // 系统功能
constexpr char kAddress[] = "\x41\xCA\xD0\x42\xC7\xF8";       // A市B区
// Where the module file name below puts the catalogue, in the system's spelling.
const std::string kCatalogue = zandrik::testing::NativePath("/app/XMLS/FUN_LIST.XML");

// Catalogue elements, labelled so that the log tells them apart.
XmlNode Menu(std::string label, std::string name, std::string id) {
  // The label stands for the element in the log, so a view of this node reads "QueryElement m1"
  // and not just the tag name.
  return Labelled(std::move(label), XmlElement("Menu", {{"name", name}, {"ID", id}}));
}
XmlNode Plugin(std::string label, std::string name, std::string demo, std::string id,
               std::vector<XmlNode> children) {
  return Labelled(
      std::move(label),
      XmlElement("Plugin", {{"name", name}, {"demo", demo}, {"ID", id}}, std::move(children)));
}
XmlNode Class(std::string label, std::string name, std::string demo,
              std::vector<XmlNode> children) {
  return Labelled(std::move(label),
                  XmlElement("FunClass", {{"name", name}, {"demo", demo}}, std::move(children)));
}
XmlNode Root(std::vector<XmlNode> children) { return XmlElement("root", {}, std::move(children)); }

// Tells the walk through the catalogue from the calls on the database and the directory. Functions
// of the XML layer share the prefix "xml"; methods called on XML objects are logged by their bare
// names and have to be listed. A further object method that gets logged must be added here, or it
// would show up in Outside().
bool IsXmlCall(const Call& call) {
  static const std::vector<std::string> kObjectCalls = {"QueryElement", "QueryNode", "get_length",
                                                        "reset", "nextNode"};
  // rfind with position 0 can match only at the start, so this is a prefix test.
  if (call.function.rfind("xml", 0) == 0) return true;
  for (const std::string& name : kObjectCalls)
    if (call.function == name) return true;
  return false;
}

// The handle is spelled "dir1" in all these expected calls, which holds as long as a run creates
// one directory object.
Call ListTopLevel() { return {"_wkGetOneGroupSubGroups", {"dir1", "0", "3", "list=null", "1"}}; }
// Expects a code to be asked for under the parent's code, with a buffer that has been zeroed
// beforehand.
Call Generate(const std::string& parent) {
  return {"_wkGenerateMaxCode", {"dir1", parent, "zeroed", "80"}};
}
Call Lookup(const std::string& key) { return {"_wkGetGroupInfo", {"dir1", "2", key, "0"}}; }
Call Add(const std::string& summary) { return {"_wkAddGroupInfo", {"dir1", summary}}; }

// The summary of a node below the root: name|code|key|address|level|3.
std::string Node(const std::string& name, const std::string& code, const std::string& key,
                 int level) {
  // For example, Node("Print", "M1", "1200007", 4) gives "Print|M1|1200007|", then the address,
  // then "|4|3".
  return name + "|" + code + "|" + key + "|" + kAddress + "|" + std::to_string(level) + "|3";
}

void Append(Calls& to, const Calls& more) { to.insert(to.end(), more.begin(), more.end()); }

// Opening the directory reads the data source name and asks for its kind again. A whole run of the
// import therefore shows ReadNameCall twice, once at its start and once here. The third member of
// a Call is the result, here the handle that the later calls pass on.
Calls OpenDirectory() {
  return {ReadNameCall(),
          {"_AdoGetDbType", {"perm"}},
          {"_wkCreateGroupUserObj", {}, "dir1"},
          {"_AdoGetConnectionInfo", {"perm", "connection", "1"}},
          {"_wkSetGroupUserDsnLogPsw", {"dir1", "perm", "the-login", "the-password"}}};
}

// The root is searched for by listing the top level, not by key, so no Lookup comes first. It is
// generated under "3" and stored with an empty key and an empty address.
Calls NewRoot(const std::string& code) {
  return {ListTopLevel(), Generate("3"), Add(std::string(kRoot) + "|" + code + "|||1|3")};
}

// The key is looked up before anything is generated, because a node that already has it is kept,
// and renamed if need be, instead of being added a second time.
Calls NewNode(const std::string& key, const std::string& parent, const std::string& summary) {
  return {Lookup(key), Generate(parent), Add(summary)};
}

// The members stand in the order in which WriteRow expects the fields to be set.
struct Row {
  std::string pluginId, pluginName, pluginDescription, menuId, menuName, workflowId;
};

// Expects one complete row: the table is opened for this row alone, the key is selected, and the
// end-of-records answer decides between edit and add. All six fields are set either way, and the
// table is closed before the menu node is dealt with.
Calls WriteRow(const std::string& area, const Row& row, bool exists) {
  // The plug-in name goes in as given, so a Row must carry it in upper case already, as the import
  // selects it. A quote would not be doubled here. Plug-in REPORT with menu 7 gives PLUGINNAME =
  // 'REPORT' and MENUID = '7'.
  std::string filter = "PLUGINNAME = '" + row.pluginName + "' and MENUID = '" + row.menuId + "'";
  return {{"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, area},
          {"_AdoIsOpenArea", {area}},
          {"_AdoGetRecordset", {area, filter, "1"}},
          {"_AdoRcdIsEof", {area}},
          {exists ? "_AdoEditRcd" : "_AdoAddNewRcd", {area}},
          {"_AdoSetField", {area, "PLUGINID", row.pluginId}},
          {"_AdoSetField", {area, "PLUGINNAME", row.pluginName}},
          {"_AdoSetField", {area, "PLUGINDES", row.pluginDescription}},
          {"_AdoSetField", {area, "MENUID", row.menuId}},
          {"_AdoSetField", {area, "MENUNAME", row.menuName}},
          {"_AdoSetField", {area, "WORKFLOWID", row.workflowId}},
          {"_AdoWriteRcd", {area}},
          {"_AdoCloseArea", {area}}};
}

// Ends the log of each run that got as far as creating the directory, whether it completed,
// stopped at a failed write or threw.
const Call kDeleteDirectory{"_wkDeleteGroupUserObj", {"dir1"}};

// Scripts a catalogue and the codes to hand out, runs the import and reads the log back. The
// helpers reduce the log to the part a test is about, so that a test of code placement does not
// break when, say, the XML walk changes.
class CatalogueImportTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    // A name must be set, since the import ends right after reading an empty one.
    script().SetDataSourceName("perm");
  }
  void TearDown() override {
    // Runs after every test of the fixture, so a leaked XML object fails a test that checks
    // something else entirely.
    EXPECT_EQ(xmlLiveObjectCount(), 0) << "an XML object was left alive";
    ProtocolTest::TearDown();
  }

  // Without this call the file does not exist for the fakes and loading it gives null.
  static void Catalogue(XmlNode documentElement) {
    script().xml.files[kCatalogue] = std::move(documentElement);
  }
  // The codes are handed out in turn, one for each node that has to be generated, so the list
  // follows the walk: root, class, plug-in, its menus, then the next plug-in. A node that exists
  // already takes none. Once the list is used up, generating fails, which some tests use as their
  // fault.
  static void Codes(std::initializer_list<const char*> codes) {
    script().generatedCodes.assign(codes.begin(), codes.end());
  }
  // The calls to the settings reader, the data-access library and the directory.
  static Calls Outside() {
    Calls out;
    for (const Call& call : calls())
      if (!IsXmlCall(call)) out.push_back(call);
    return out;
  }
  // The parent code of each generated node, in order. {"3", "R", "C"} reads: the root under "3",
  // the class under R, the next node under C.
  static std::vector<std::string> GeneratedUnder() {
    std::vector<std::string> parents;
    for (const Call& call : callsOf("_wkGenerateMaxCode")) parents.push_back(call.args[1]);
    return parents;
  }
  // Lists the adds that were attempted, so a failed one is in it too.
  static std::vector<std::string> Added() {
    std::vector<std::string> added;
    for (const Call& call : callsOf("_wkAddGroupInfo")) added.push_back(call.args[1]);
    return added;
  }
  // The values of every _AdoSetField, six a row.
  static std::vector<std::string> FieldValues() {
    // The arguments are the table handle, the field name and the value. With six values a row, the
    // MENUID of the first row is at index 3 and that of the second at index 9.
    std::vector<std::string> values;
    for (const Call& call : callsOf("_AdoSetField")) values.push_back(call.args[2]);
    return values;
  }

 private:
  // The import takes the folder of this path and appends XMLS and the file name, which gives
  // kCatalogue. As a member it is in place before any test body runs.
  AfxModuleFileNameScope module_{zandrik::testing::NativePath("/app/host").c_str()};
};

// ---- the order of one run

TEST_F(CatalogueImportTest, EachEntryWritesItsRowThenItsMenuNode) {
  // The inputs differ from each other so that a mix-up shows: the class node takes its upper-cased
  // name and has demo as its key, while the plug-in node takes demo as its name and has the ID as
  // its key. The menu key joins both IDs, 12 and 7 giving 1200007.
  Catalogue(Root({Class("c", "report", "class-key",
                        {Plugin("p", "Report", "Reports", "12",
                                {Menu("m1", "Print", "7"), Menu("m2", "Export", "8")})})}));
  Codes({"R", "C", "P", "M1", "M2"});
  // The second entry has a row already: it is edited, all six fields rewritten.
  script().rows["PLUGINNAME = 'REPORT' and MENUID = '8'"] = "old";

  _ZandrikInit();

  // This first read belongs to the import itself; OpenDirectory brings the second one.
  Calls expected{ReadNameCall()};
  Append(expected, OpenDirectory());
  Append(expected, NewRoot("R"));
  Append(expected, NewNode("class-key", "R", Node("REPORT", "C", "class-key", 2)));
  Append(expected, NewNode("12", "C", Node("Reports", "P", "12", 3)));
  Append(expected, WriteRow("area1", {"12", "REPORT", "Reports", "7", "Print", "1200007"}, false));
  Append(expected, NewNode("1200007", "P", Node("Print", "M1", "1200007", 4)));
  Append(expected, WriteRow("area2", {"12", "REPORT", "Reports", "8", "Export", "1200008"}, true));
  Append(expected, NewNode("1200008", "P", Node("Export", "M2", "1200008", 4)));
  expected.push_back(kDeleteDirectory);
  // Compares the whole sequence, so an extra, missing or swapped call fails as well as a wrong
  // argument.
  EXPECT_EQ(Outside(), expected);
}

TEST_F(CatalogueImportTest, TheCatalogueIsWalkedAsTheImportReadsIt) {
  // One element of each sort is enough to show every step down and every step sideways once.
  Catalogue(Root({Class("c", "K", "d", {Plugin("p", "P", "pd", "1", {Menu("m", "M", "2")})})}));
  Codes({"R", "C", "P", "M"});
  _ZandrikInit();

  std::vector<std::string> xml;
  for (const Call& call : calls()) {
    if (!IsXmlCall(call)) continue;
    std::string text = call.function;
    for (const std::string& arg : call.args) text += " " + arg;
    xml.push_back(text);
  }
  // A child list serves only to reach the first element: one nextNode, then QueryElement. From
  // there the walk goes on through QueryNode and xmlGetNextElement. A plug-in's entries are
  // finished before the walk asks for the plug-in's next sibling, and likewise for the class.
  EXPECT_EQ(xml, (std::vector<std::string>{"xmlLoadFile " + kCatalogue,
                                           "xmlGetDocElement xml1",
                                           "xmlGetFirstChildElement root",
                                           "xmlFindNode root //root//FunClass",
                                           "QueryElement c",
                                           "xmlGetAtt c name",
                                           "xmlGetAtt c demo",
                                           "xmlFindNodeListChild c",
                                           "get_length c",
                                           "reset c",
                                           "nextNode c",
                                           "QueryElement p",
                                           "xmlGetAtt p name",
                                           "xmlGetAtt p demo",
                                           "xmlGetAtt p ID",
                                           "xmlFindNodeListChild p",
                                           "get_length p",
                                           "reset p",
                                           "nextNode p",
                                           "QueryElement m",
                                           "xmlGetAtt m name",
                                           "xmlGetAtt m ID",
                                           "QueryNode m",
                                           "xmlGetNextElement m",
                                           "QueryNode p",
                                           "xmlGetNextElement p",
                                           "QueryNode c",
                                           "xmlGetNextElement c"}));
}

TEST_F(CatalogueImportTest, TheDirectoryIsDeletedBeforeTheDocumentIsReleased) {
  Catalogue(Root({Class("c", "K", "d", {})}));
  _ZandrikInit();
  ASSERT_EQ(calls().back(), kDeleteDirectory);
  EXPECT_EQ(xmlLiveObjectCount(), 0);
}

// ---- the running code

TEST_F(CatalogueImportTest, EntriesOfAPluginWithoutIdGoUnderTheClassNode) {
  Catalogue(Root({Class("c", "K", "d", {Plugin("p", "P", "pd", "", {Menu("m", "M", "7")})})}));
  // No code is listed for the plug-in, because it gets no node. The running code is still that of
  // the class when the entry is reached.
  Codes({"R", "C", "M"});
  _ZandrikInit();
  EXPECT_EQ(GeneratedUnder(), (std::vector<std::string>{"3", "R", "C"}));
  // The function number is the menu ID; the row's PLUGINID is empty.
  EXPECT_EQ(FieldValues(), (std::vector<std::string>{"", "P", "pd", "7", "M", "7"}));
  // The level stays 4 even though the parent is the class node at level 2: it follows the kind of
  // entry, not the depth in the tree.
  EXPECT_EQ(Added().back(), Node("M", "M", "7", 4));
}

// A missing name keeps the plug-in from getting a node just as a missing ID does, but its ID still
// counts in the function number: 5 and 7 give 500007.
TEST_F(CatalogueImportTest, EntriesOfAPluginWithoutNameGoUnderTheClassNode) {
  Catalogue(Root({Class("c", "K", "d", {Plugin("p", "", "pd", "5", {Menu("m", "M", "7")})})}));
  Codes({"R", "C", "M"});
  _ZandrikInit();
  EXPECT_EQ(GeneratedUnder(), (std::vector<std::string>{"3", "R", "C"}));
  EXPECT_EQ(FieldValues(), (std::vector<std::string>{"5", "", "pd", "7", "M", "500007"}));
}

TEST_F(CatalogueImportTest, PluginsOfAClassWithoutNameGoUnderTheRoot) {
  Catalogue(Root({Class("c", "", "d", {Plugin("p", "P", "pd", "1", {Menu("m", "M", "2")})})}));
  Codes({"R", "P", "M"});
  _ZandrikInit();
  // The class takes no code, so the plug-in is generated under R and the entry under the plug-in's
  // own code P.
  EXPECT_EQ(GeneratedUnder(), (std::vector<std::string>{"3", "R", "P"}));
  EXPECT_EQ(callsOf("_wkGetGroupInfo")[0], Lookup("1"));  // no class lookup at all
}

TEST_F(CatalogueImportTest, NoClassNodeAndNoPluginNodePutTheEntriesUnderTheRoot) {
  Catalogue(Root({Class("c", "", "d", {Plugin("p", "P", "pd", "", {Menu("m", "M", "2")})})}));
  Codes({"R", "M"});
  _ZandrikInit();
  // Only two nodes are generated; the running code is never moved off the root.
  EXPECT_EQ(GeneratedUnder(), (std::vector<std::string>{"3", "R"}));
}

// ---- a failed write stops the run there: nothing is written under a node that is not there

struct StopCase {
  // One fault and how far the run may get with it. The calls made and the counts reported are kept
  // apart because a failed attempt is logged but not counted: when adding the root fails, adds is
  // 1 and nodesAdded is 0.
  const char* what;
  std::function<void(Script&)> fault;
  std::size_t adds;   // _wkAddGroupInfo calls made
  std::size_t opens;  // tables opened for rows
  long rowsWritten;
  long nodesAdded;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.what; }
};

class CatalogueImportStopTest : public CatalogueImportTest,
                                public ::testing::WithParamInterface<StopCase> {};

TEST_P(CatalogueImportStopTest, StopsAtTheFailedWrite) {
  const StopCase& c = GetParam();
  // The class is found by its key "d" under another name, so the run renames it and takes no code
  // for it. That is why the codes below go from R straight to P.
  script().groupsByWorkflowId["d"] = MakeGroup("OLD", "d", "C");  // the class node, renamed
  // The second menu and the second class follow the places where the faults strike. Any call for
  // them would raise the counts and show that the run went on.
  Catalogue(
      Root({Class("c", "K", "d",
                  {Plugin("p", "P", "pd", "1", {Menu("m1", "A", "1"), Menu("m2", "B", "2")})}),
            Class("c2", "L", "e", {})}));
  Codes({"R", "P", "M1", "M2", "E"});
  // The fault comes last because some cases replace the list of codes that was just set.
  c.fault(script());

  RegistrationResult result = ImportCatalogue();

  EXPECT_EQ(callsOf("_wkAddGroupInfo").size(), c.adds);
  EXPECT_EQ(callsOf("_AdoOpenFileArea").size(), c.opens);
  // A stop is not an exception, yet the directory must be deleted on this path too.
  EXPECT_EQ(functions().back(), "_wkDeleteGroupUserObj");
  EXPECT_TRUE(result.ran);
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.rowsWritten, c.rowsWritten);
  EXPECT_EQ(result.nodesAdded, c.nodesAdded);
}

// With M1 failing, R and P are added and M1 is attempted, which makes 3 adds; one table was
// opened, one row written, and 2 nodes count as added. When the row itself fails, its menu node is
// never tried, so the adds stay at 2.
INSTANTIATE_TEST_SUITE_P(
    Faults, CatalogueImportStopTest,
    ::testing::Values(
        StopCase{"root_not_generated", [](Script& s) { s.generatedCodes.clear(); }, 0, 0, 0, 0},
        StopCase{"root_not_added", [](Script& s) { s.failingAdds = {"R"}; }, 1, 0, 0, 0},
        StopCase{"class_not_renamed", [](Script& s) { s.failingUpdates = {"C"}; }, 1, 0, 0, 1},
        StopCase{"plugin_not_generated", [](Script& s) { s.generatedCodes = {"R"}; }, 1, 0, 0, 1},
        StopCase{"plugin_not_added", [](Script& s) { s.failingAdds = {"P"}; }, 2, 0, 0, 1},
        StopCase{"row_not_selected", [](Script& s) { s.selectFails = true; }, 2, 1, 0, 2},
        StopCase{"row_not_written", [](Script& s) { s.writeFails = true; }, 2, 1, 0, 2},
        StopCase{"menu_node_not_added", [](Script& s) { s.failingAdds = {"M1"}; }, 3, 1, 1, 2}),
    [](const auto& info) { return std::string(info.param.what); });

// The table holds one row a key: a new row that another writer added meanwhile is rewritten.
TEST_F(CatalogueImportTest, ANewRowThatAnotherWriterAddedMeanwhileIsRewritten) {
  // The first select finds no row, so the import adds one, and that write fails because the key
  // has appeared in between. It must then select again and edit the row it finds, not give up.
  script().anotherWriterAddsTheRow = true;
  Catalogue(Root({Class("c", "K", "d", {Plugin("p", "P", "pd", "1", {Menu("m", "A", "1")})})}));
  Codes({"R", "C", "P", "M"});
  RegistrationResult result = ImportCatalogue();
  std::vector<std::string> rowCalls;
  for (const Call& call : Outside())
    if (call.function == "_AdoGetRecordset" || call.function == "_AdoAddNewRcd" ||
        call.function == "_AdoEditRcd" || call.function == "_AdoWriteRcd")
      rowCalls.push_back(call.function);
  EXPECT_EQ(rowCalls,
            (std::vector<std::string>{"_AdoGetRecordset", "_AdoAddNewRcd", "_AdoWriteRcd",
                                      "_AdoGetRecordset", "_AdoEditRcd", "_AdoWriteRcd"}));
  EXPECT_EQ(FieldValues().size(), 12u);  // all six fields, twice
  EXPECT_FALSE(result.failed);
  // Two writes were attempted, but the row counts once.
  EXPECT_EQ(result.rowsWritten, 1);
  // The menu node still follows, as it does after a row written at the first attempt.
  EXPECT_EQ(Added().back(), Node("A", "M", "100001", 4));
}

TEST_F(CatalogueImportTest, ACompleteRunTellsWhatItWrote) {
  // An existing class node under an old name makes the run rename one node, so that all three
  // counters have something to show.
  script().groupsByWorkflowId["d"] = MakeGroup("OLD", "d", "C");
  Catalogue(
      Root({Class("c", "K", "d",
                  {Plugin("p", "P", "pd", "1", {Menu("m1", "A", "1"), Menu("m2", "B", "2")})})}));
  Codes({"R", "P", "M1", "M2"});
  RegistrationResult result = ImportCatalogue();
  EXPECT_TRUE(result.ran);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.rowsWritten, 2);
  EXPECT_EQ(result.nodesAdded, 4);  // the root, the plug-in node and two menu nodes
  // The renamed class is counted here and not among the added nodes.
  EXPECT_EQ(result.nodesRenamed, 1);
}

TEST_F(CatalogueImportTest, EachMenuNodeWorksOnItsOwnCopyOfThePluginCode) {
  Catalogue(Root({Class("c", "K", "d",
                        {Plugin("p", "P", "pd", "1", {Menu("m1", "A", "1"), Menu("m2", "B", "2")}),
                         Plugin("q", "Q", "qd", "2", {Menu("m3", "C", "1")})})}));
  // M1 comes between the two entries of the first plug-in, yet M2 is generated under P again, not
  // under M1. If the code were shared, each entry would sink below the one before it.
  Codes({"R", "C", "P", "M1", "M2", "Q", "M3"});
  _ZandrikInit();
  // The second plug-in starts again from the class code.
  EXPECT_EQ(GeneratedUnder(), (std::vector<std::string>{"3", "R", "C", "P", "P", "C", "Q"}));
}

TEST_F(CatalogueImportTest, TheRootIsLookedUpAgainForEveryClass) {
  // The root exists with the code R, so neither class needs a code for it and the list below holds
  // the class codes only.
  script().topLevelGroups = {MakeGroup(kRoot, "", "R")};
  Catalogue(Root({Class("c1", "A", "a", {}), Class("c2", "B", "b", {})}));
  Codes({"CA", "CB"});
  _ZandrikInit();
  EXPECT_EQ(callsOf("_wkGetOneGroupSubGroups").size(), 2u);
  EXPECT_EQ(GeneratedUnder(), (std::vector<std::string>{"R", "R"}));
}

// The path search gives the first FunClass; everything after it is reached as the next sibling
// element, whatever its tag. So Group becomes a class, the comment is passed over, and Other,
// which stands ahead of the first FunClass, is never visited.
TEST_F(CatalogueImportTest, FollowingSiblingsOfAnyNameAreClassesAndEarlierOnesAreNot) {
  script().topLevelGroups = {MakeGroup(kRoot, "", "R")};
  Catalogue(Root({Labelled("before", XmlElement("Other", {{"name", "X"}, {"demo", "x"}})),
                  Class("c", "A", "a", {}), XmlComment(),
                  Labelled("after", XmlElement("Group", {{"name", "B"}, {"demo", "b"}}))}));
  Codes({"CA", "CB"});
  _ZandrikInit();
  EXPECT_EQ(Added(), (std::vector<std::string>{Node("A", "CA", "a", 2), Node("B", "CB", "b", 2)}));
}

// ---- silent stops

TEST_F(CatalogueImportTest, EmptyDataSourceNameReadsNoCatalogue) {
  script().SetDataSourceName("");
  // The catalogue is there, so the absence of xmlLoadFile from the log comes from the empty name
  // and not from a missing file.
  Catalogue(Root({Class("c", "K", "d", {})}));
  _ZandrikInit();
  EXPECT_EQ(calls(), (Calls{ReadNameCall()}));
}

TEST_F(CatalogueImportTest, MissingCatalogueOpensNoDirectory) {
  // No catalogue is scripted, so loading gives null and the run ends after two calls.
  _ZandrikInit();
  EXPECT_EQ(calls(), (Calls{ReadNameCall(), {"xmlLoadFile", {kCatalogue}, "null"}}));
}

TEST_F(CatalogueImportTest, ModuleNameWithoutSeparatorGivesTheRelativePath) {
  // Takes the place of the fixture's path for this test. With no folder to take from the module
  // name, the path starts at XMLS.
  AfxModuleFileNameScope bare("host");
  _ZandrikInit();
  EXPECT_EQ(callsOf("xmlLoadFile"),
            (Calls{{"xmlLoadFile", {zandrik::testing::NativePath("XMLS/FUN_LIST.XML")}, "null"}}));
}

TEST_F(CatalogueImportTest, DocumentElementWithoutChildElementOpensNoDirectory) {
  // The children are a comment and a text node, so asking for the first child element finds none.
  // That question comes before the directory is opened.
  Catalogue(Root({XmlComment(), XmlText()}));
  _ZandrikInit();
  EXPECT_EQ(Outside(), (Calls{ReadNameCall()}));
  EXPECT_EQ(calls().back().function, "xmlGetFirstChildElement");
}

// The kind is asked only when the directory is about to be opened, so the document has been loaded
// by then. No directory object is created, and therefore none is deleted.
TEST_F(CatalogueImportTest, KindThreeLoadsTheDocumentThenStops) {
  script().kinds["perm"] = 3;
  Catalogue(Root({Class("c", "K", "d", {})}));
  _ZandrikInit();
  EXPECT_EQ(functions(), (std::vector<std::string>{"_Xelt_GetProfileString", "xmlLoadFile",
                                                   "xmlGetDocElement", "xmlGetFirstChildElement",
                                                   "_Xelt_GetProfileString", "_AdoGetDbType"}));
}

TEST_F(CatalogueImportTest, NoFunctionClassOpensAndDeletesTheDirectoryOnly) {
  // A FunClass that is no descendant of a root, and a root without one.
  Catalogue(XmlElement("catalogue", {}, {XmlElement("FunClass"), XmlElement("root")}));
  _ZandrikInit();
  Calls expected = OpenDirectory();
  expected.insert(expected.begin(), ReadNameCall());
  expected.push_back(kDeleteDirectory);
  EXPECT_EQ(Outside(), expected);
}

// ---- skips

TEST_F(CatalogueImportTest, EntryWithAnEmptyNameOrIdIsSkipped) {
  Catalogue(Root({Class(
      "c", "K", "d",
      {Plugin("p", "P", "pd", "1",
              {Menu("m1", "A", "1"), Menu("m2", "B", ""), Menu("m3", "", "3"),
               Labelled("m4", XmlElement("Menu", {{"name", "D"}})), Menu("m5", "E", "5")})})}));
  // The skipped entries take no codes, so M5 goes to the fifth entry. An entry that lacks the ID
  // attribute altogether is treated like one whose ID is empty.
  Codes({"R", "C", "P", "M1", "M5"});
  _ZandrikInit();
  EXPECT_EQ(callsOf("_AdoOpenFileArea").size(), 2u);
  EXPECT_EQ(callsOf("_AdoSetField")[3].args[2], "1");
  EXPECT_EQ(callsOf("_AdoSetField")[9].args[2], "5");
  EXPECT_EQ(Added().back(), Node("E", "M5", "100005", 4));
}

// Skipping the entry would let the entries after it take the codes that a whole run gives it.
TEST_F(CatalogueImportTest, EntryWhoseTableDoesNotOpenGetsNeitherRowNorNodeAndStopsTheRun) {
  script().tableOpens = false;
  Catalogue(
      Root({Class("c", "K", "d",
                  {Plugin("p", "P", "pd", "1", {Menu("m1", "A", "1"), Menu("m2", "B", "2")})})}));
  Codes({"R", "C", "P"});
  RegistrationResult result = ImportCatalogue();
  Calls rows;
  for (const Call& call : Outside())
    if (call.function.rfind("_Ado", 0) == 0 && call.function != "_AdoGetDbType" &&
        call.function != "_AdoGetConnectionInfo")
      rows.push_back(call);
  // Even a table that did not open is closed. A single open shows that the second entry was not
  // tried.
  EXPECT_EQ(rows, (Calls{{"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area1"},
                         {"_AdoIsOpenArea", {"area1"}},
                         {"_AdoCloseArea", {"area1"}}}));
  EXPECT_EQ(callsOf("_wkAddGroupInfo").size(), 3u);  // root, class, plug-in: no menu node
  EXPECT_EQ(functions().back(), "_wkDeleteGroupUserObj");
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.failedStep, "the row of plug-in P, menu 1");
}

// The import passes the handle to the close call without testing it, so null turns up in the log.
TEST_F(CatalogueImportTest, NullTableHandleIsClosedToo) {
  script().openReturnsNull = true;
  Catalogue(Root({Class("c", "K", "d", {Plugin("p", "P", "pd", "1", {Menu("m", "A", "1")})})}));
  Codes({"R", "C", "P"});
  _ZandrikInit();
  EXPECT_EQ(callsOf("_AdoCloseArea"), (Calls{{"_AdoCloseArea", {"null"}}}));
}

TEST_F(CatalogueImportTest, PluginWithoutChildNodesGetsNoNodeAndNoRows) {
  Catalogue(Root({Class(
      "c", "K", "d",
      {Plugin("p", "P", "pd", "1", {}), Plugin("q", "Q", "qd", "2", {Menu("m", "A", "1")})})}));
  Codes({"R", "C", "Q", "M"});
  _ZandrikInit();
  // Plug-in 1 is missing from the lookups: the child count is tested before its node is handled.
  // The code after C therefore goes to plug-in Q.
  EXPECT_EQ(callsOf("_wkGetGroupInfo"), (Calls{Lookup("d"), Lookup("2"), Lookup("200001")}));
}

TEST_F(CatalogueImportTest, ClassWithoutChildNodesGetsItsNodeOnly) {
  Catalogue(Root({Class("c", "K", "d", {})}));
  Codes({"R", "C"});
  _ZandrikInit();
  EXPECT_EQ(Added(),
            (std::vector<std::string>{std::string(kRoot) + "|R|||1|3", Node("K", "C", "d", 2)}));
  // The class node is written although there are no children; the walk over the child list is not
  // even started.
  EXPECT_TRUE(callsOf("reset").empty());
}

TEST_F(CatalogueImportTest, FailedLengthCountsAsNoChildren) {
  // Only the plug-in's list fails, so the class is handled as usual and the plug-in as if it had
  // no child nodes.
  script().xml.lengthFails = {"p"};
  Catalogue(Root({Class("c", "K", "d", {Plugin("p", "P", "pd", "1", {Menu("m", "A", "1")})})}));
  Codes({"R", "C", "P"});
  _ZandrikInit();
  EXPECT_TRUE(callsOf("_AdoOpenFileArea").empty());
  EXPECT_EQ(callsOf("_wkGetGroupInfo").size(), 1u);  // the class only
}

// ---- a first child node that is no element

TEST_F(CatalogueImportTest, NodesAheadOfTheFirstPluginAreSkipped) {
  Catalogue(Root(
      {Class("c", "K", "d",
             {Labelled("note", XmlComment()), Labelled("pi", XmlProcessingInstruction("x")),
              Labelled("txt", XmlText()), Plugin("p", "P", "pd", "1", {Menu("m", "A", "1")})})}));
  Codes({"R", "C", "P", "M"});
  _ZandrikInit();
  std::vector<std::string> viewed;
  // QueryElement gives null for a node that is not an element, which is how the walk knows to take
  // the next node of the list.
  for (const Call& call : callsOf("QueryElement"))
    viewed.push_back(call.args[0] + (call.result == "null" ? ":none" : ":element"));
  EXPECT_EQ(viewed, (std::vector<std::string>{"c:element", "note:none", "pi:none", "txt:none",
                                              "p:element", "m:element"}));
  EXPECT_EQ(callsOf("_AdoWriteRcd").size(), 1u);
  EXPECT_EQ(Added().back(), Node("A", "M", "100001", 4));
}

TEST_F(CatalogueImportTest, NodesAheadOfTheFirstEntryAreSkipped) {
  // The first comment is passed over in the child list, the second by the step to the next sibling
  // element, so both ways of skipping are covered.
  Catalogue(Root(
      {Class("c", "K", "d",
             {Plugin("p", "P", "pd", "1",
                     {XmlComment(), Menu("m1", "A", "1"), XmlComment(), Menu("m2", "B", "2")})})}));
  Codes({"R", "C", "P", "M1", "M2"});
  _ZandrikInit();
  EXPECT_EQ(callsOf("_AdoWriteRcd").size(), 2u);
}

// A comment counts in the length of the child list, so the plug-in is not taken as childless and
// gets its node, unlike a plug-in with no child nodes at all.
TEST_F(CatalogueImportTest, PluginWithOnlyCommentsGetsItsNodeButNoEntries) {
  Catalogue(Root({Class("c", "K", "d", {Plugin("p", "P", "pd", "1", {XmlComment()})})}));
  Codes({"R", "C", "P"});
  _ZandrikInit();
  EXPECT_EQ(Added().back(), Node("pd", "P", "1", 3));
  EXPECT_TRUE(callsOf("_AdoOpenFileArea").empty());
}

// The search for a first element runs off the end of the list without finding one; the run still
// ends in the normal way.
TEST_F(CatalogueImportTest, ClassWithOnlyACommentGetsItsNodeButNoPlugins) {
  Catalogue(Root({Class("c", "K", "d", {XmlComment()})}));
  Codes({"R", "C"});
  _ZandrikInit();
  EXPECT_EQ(callsOf("_wkAddGroupInfo").size(), 2u);
  EXPECT_EQ(calls().back(), kDeleteDirectory);
}

// ---- the XML layer's failures leave _ZandrikInit, after everything is released

struct FailureCase {
  // Names one XML step to fail, the code that must come out of it and the number of rows written
  // by then. A plain function pointer is enough for inject because the lambdas below capture
  // nothing.
  const char* what;
  void (*inject)(XmlScript&);
  HRESULT expected;
  std::size_t rowsWritten;  // before the failure
  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }
};

class CatalogueImportFailureTest : public CatalogueImportTest,
                                   public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CatalogueImportFailureTest, RaisesTheCodeAndReleasesEverything) {
  Catalogue(Root({Class("c", "K", "d",
                        {Plugin("p", "P", "pd", "1", {Menu("m1", "A", "1"), Menu("m2", "B", "2")}),
                         Plugin("q", "Q", "qd", "2", {Menu("m3", "C", "3")})})}));
  Codes({"R", "C", "P", "M1", "M2", "Q", "M3"});
  GetParam().inject(script().xml);

  // Every case expects a failure code, so a run that raises nothing leaves S_OK here and fails the
  // comparison.
  HRESULT raised = S_OK;
  try {
    _ZandrikInit();
  } catch (const _com_error& error) {
    raised = error.Error();
  }
  EXPECT_EQ(raised, GetParam().expected);
  // The failures strike after the directory was opened, so its deletion must be the last call
  // while the exception passes through.
  EXPECT_EQ(calls().back(), kDeleteDirectory);
  EXPECT_EQ(callsOf("_AdoWriteRcd").size(), GetParam().rowsWritten);
  EXPECT_EQ(xmlLiveObjectCount(), 0);
}

// The row counts show where each step lies. The element view of m1 comes before its row, hence 0;
// its node view is needed only to move on to m2, hence 1. The node view of p comes after both of
// its entries, hence 2. A null child list is raised as E_POINTER.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueImportFailureTest,
    ::testing::Values(
        FailureCase{"entry_element_view",
                    [](XmlScript& xml) { xml.elementViewFails["m1"] = E_FAIL; }, E_FAIL, 0},
        FailureCase{"first_entry_of_the_second_plugin_element_view",
                    [](XmlScript& xml) { xml.elementViewFails["m3"] = E_FAIL; }, E_FAIL, 2},
        FailureCase{"class_element_view",
                    [](XmlScript& xml) { xml.elementViewFails["c"] = E_OUTOFMEMORY; },
                    E_OUTOFMEMORY, 0},
        FailureCase{"entry_node_view",
                    [](XmlScript& xml) { xml.nodeViewFails["m1"] = E_INVALIDARG; }, E_INVALIDARG,
                    1},
        FailureCase{"plugin_node_view", [](XmlScript& xml) { xml.nodeViewFails["p"] = E_FAIL; },
                    E_FAIL, 2},
        FailureCase{"class_child_list", [](XmlScript& xml) { xml.nullChildLists = {"c"}; },
                    E_POINTER, 0},
        FailureCase{"plugin_child_list", [](XmlScript& xml) { xml.nullChildLists = {"q"}; },
                    E_POINTER, 2}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(CatalogueImportTest, AnExceptionDuringARowWriteClosesTheTableToo) {
  Catalogue(Root({Class("c", "K", "d", {Plugin("p", "P", "pd", "1", {Menu("m", "A", "1")})})}));
  // No code is needed for the entry, since its node would come only after the row that fails here.
  Codes({"R", "C", "P"});
  script().throwIn = "_AdoSetField";
  EXPECT_THROW(_ZandrikInit(), FakeFailure);
  EXPECT_EQ(functions().back(), "_wkDeleteGroupUserObj");
  EXPECT_EQ(callsOf("_AdoCloseArea").size(), 1u);
}

// An exception of another type than _com_error must come out unchanged, with the directory deleted
// on the way.
TEST_F(CatalogueImportTest, WhatTheLayerRaisesItselfPassesThrough) {
  Catalogue(Root({Class("c", "K", "d", {})}));
  Codes({"R", "C"});
  script().throwIn = "xmlGetAtt";
  EXPECT_THROW(_ZandrikInit(), FakeFailure);
  EXPECT_EQ(functions().back(), "_wkDeleteGroupUserObj");
}

}  // namespace
}  // namespace zandrik::fakes
