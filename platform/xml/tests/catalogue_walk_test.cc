// The operations used the way the catalogue import uses them: find the first function class
// by XPath, then walk classes, plug-ins and menu entries by first child node and next element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qirra/xml.h"
#include "xml_test_support.h"

namespace qirra::xml::testing {
namespace {

// One line an item read: "class NAME DEMO", "plugin NAME DEMO ID", "menu NAME ID".
std::vector<std::string> WalkCatalogue(IXMLDOMDocument* document) {
  std::vector<std::string> read;
  IXMLDOMElementPtr root = xmlGetDocElement(document);
  // A missing root and a root without a child element both end here with an empty result, so the
  // search below runs only on a document that has something under its root.
  if (!root || !xmlGetFirstChildElement(root.get())) return read;
  // The leading // starts at the document node, not at the element passed in, so the document
  // element itself can be the `root` that matches.
  IXMLDOMElementPtr funClass = ElementOf(xmlFindNode(root.get(), "//root//FunClass").get());
  while (funClass) {
    // An attribute that is missing reads as empty while the separating blanks stay: a class with
    // neither attribute would give "class" and two blanks.
    read.push_back("class " + Bytes(xmlGetAtt(funClass.get(), "name")) + " " +
                   Bytes(xmlGetAtt(funClass.get(), "demo")));
    // This list serves only to reach the first child; the later ones are reached from node to node
    // through xmlGetNextElement.
    IXMLDOMNodeListPtr plugins = xmlFindNodeListChild(funClass.get());
    AFX_LONG count = 0;
    plugins->get_length(&count);
    IXMLDOMNodePtr plugin;
    // For a class without children `plugin` stays empty, so the loop below is skipped and the walk
    // goes on to the next class.
    if (count > 0) {
      plugins->reset();
      // This takes the first child node of whatever kind. In the indented documents here it is
      // still an element, because loading drops the blank text between tags.
      plugins->nextNode(plugin.Receive());
    }
    while (plugin) {
      IXMLDOMElementPtr element = ElementOf(plugin.get());
      read.push_back("plugin " + Bytes(xmlGetAtt(element.get(), "name")) + " " +
                     Bytes(xmlGetAtt(element.get(), "demo")) + " " +
                     Bytes(xmlGetAtt(element.get(), "ID")));
      IXMLDOMNodeListPtr entries = xmlFindNodeListChild(element.get());
      AFX_LONG entryCount = 0;
      entries->get_length(&entryCount);
      IXMLDOMNodePtr entry;
      if (entryCount > 0) {
        entries->reset();
        entries->nextNode(entry.Receive());
      }
      while (entry) {
        IXMLDOMElementPtr menu = ElementOf(entry.get());
        read.push_back("menu " + Bytes(xmlGetAtt(menu.get(), "name")) + " " +
                       Bytes(xmlGetAtt(menu.get(), "ID")));
        // Only siblings are followed, never the children of an entry, so anything nested inside a
        // menu entry stays out of the result.
        entry = NodeOf(xmlGetNextElement(entry.get()).get());
      }
      plugin = NodeOf(xmlGetNextElement(plugin.get()).get());
    }
    // The XPath search is not repeated: the next class is simply the next sibling element,
    // whatever its name, and the walk ends with the last sibling.
    funClass = xmlGetNextElement(NodeOf(funClass.get()).get());
  }
  return read;
}

using CatalogueWalkTest = XmlTest;

// Covers the nesting order: each class is followed by its plug-ins, and each plug-in by its own
// menu entries before the next plug-in. The `Sub` inside "Close" must leave no line.
TEST_F(CatalogueWalkTest, ReadsClassesPluginsAndMenusInOrder) {
  IXMLDOMDocumentPtr document = Load(R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <FunClass name="base" demo="Basics">
    <Plugin name="Sales" demo="Sales desk" ID="12">
      <Menu name="Open" ID="7"/>
      <Menu name="Close" ID="8"><Sub name="ignored"/></Menu>
    </Plugin>
    <Plugin name="Stock" demo="Stock room" ID="13">
      <Menu name="Count" ID="1"/>
    </Plugin>
  </FunClass>
  <FunClass name="admin" demo="Administration">
    <Plugin name="Users" demo="User admin" ID="20"><Menu name="Add" ID="1"/></Plugin>
  </FunClass>
</root>
)");
  ASSERT_TRUE(document);
  EXPECT_EQ(WalkCatalogue(document.get()),
            (std::vector<std::string>{"class base Basics", "plugin Sales Sales desk 12",
                                      "menu Open 7", "menu Close 8", "plugin Stock Stock room 13",
                                      "menu Count 1", "class admin Administration",
                                      "plugin Users User admin 20", "menu Add 1"}));
}

TEST_F(CatalogueWalkTest, FindsTheFirstFunClassBelowADeeperRoot) {
  // A FunClass outside `root` comes first in the file and is not taken; inside `root` the
  // first in document order is, even when it is nested deeper than a later one.
  IXMLDOMDocumentPtr document = Load(R"(<app>
  <FunClass name="outside" demo="x"/>
  <root>
    <group><FunClass name="nested" demo="n"><Plugin name="p" demo="d" ID="1"><Menu name="m" ID="2"/></Plugin></FunClass></group>
    <FunClass name="direct" demo="d2"/>
  </root>
</app>)");
  ASSERT_TRUE(document);
  IXMLDOMElementPtr app = xmlGetDocElement(document.get());
  // `app` only supplies the context node; the expression still covers the whole document. It
  // matches "nested" and "direct", and the earlier in document order wins. "nested" is alone
  // inside `group`, so the walk that starts from it never reaches "direct".
  IXMLDOMElementPtr first = ElementOf(xmlFindNode(app.get(), "//root//FunClass").get());
  ASSERT_TRUE(first);
  EXPECT_EQ(Bytes(xmlGetAtt(first.get(), "name")), "nested");
  // Its following siblings are read, not the later FunClass elsewhere.
  EXPECT_EQ(WalkCatalogue(document.get()),
            (std::vector<std::string>{"class nested n", "plugin p d 1", "menu m 2"}));
}

// `Intro` stands before the first FunClass and is not read. From "one" the step to the next
// element passes over the comment and the processing instruction and lands on `Other`, which gives
// "class two 2".
TEST_F(CatalogueWalkTest, FollowingSiblingOfAnotherNameIsReadAsAClass) {
  IXMLDOMDocumentPtr document = Load(R"(<root>
  <Intro name="before"/>
  <FunClass name="one" demo="1"/>
  <!-- a comment between classes is skipped -->
  <?marker here?>
  <Other name="two" demo="2"/>
</root>)");
  ASSERT_TRUE(document);
  EXPECT_EQ(WalkCatalogue(document.get()),
            (std::vector<std::string>{"class one 1", "class two 2"}));
}

TEST_F(CatalogueWalkTest, NoFunClassBelowRootGivesNoClass) {
  // The first document has `root` but no FunClass, the second a FunClass but no `root`. Both have
  // a child element, so the walk gets past its early return and it is the search that comes back
  // empty.
  for (const char* xml : {"<root><Plugin/></root>", "<app><FunClass/></app>"}) {
    SCOPED_TRACE(xml);
    IXMLDOMDocumentPtr document = Load(xml);
    ASSERT_TRUE(document);
    IXMLDOMElementPtr root = xmlGetDocElement(document.get());
    EXPECT_FALSE(xmlFindNode(root.get(), "//root//FunClass"));
    EXPECT_TRUE(WalkCatalogue(document.get()).empty());
  }
}

TEST_F(CatalogueWalkTest, FirstChildElementSkipsOtherNodes) {
  IXMLDOMElementPtr root = LoadRoot("<root><!-- c --><?pi x?>text<first/><second/></root>");
  ASSERT_TRUE(root);
  IXMLDOMElementPtr first = xmlGetFirstChildElement(root.get());
  ASSERT_TRUE(first);
  EXPECT_EQ(Bytes(NodeOf(first.get())->NodeName()), "first");
  // `first` has no children at all, while the root on the next line has a child that is no
  // element; both give an empty pointer.
  EXPECT_FALSE(xmlGetFirstChildElement(first.get()));
  EXPECT_FALSE(xmlGetFirstChildElement(LoadRoot("<root><!-- only a comment --></root>").get()));
}

TEST_F(CatalogueWalkTest, NextElementSkipsCommentsPisAndTextAndEndsWithNone) {
  IXMLDOMElementPtr root = LoadRoot("<root><a/>text<!-- c --><?pi?><b/><c/>tail</root>");
  ASSERT_TRUE(root);
  std::vector<std::string> names;
  // Each step turns the element into a node, because xmlGetNextElement takes a node and hands back
  // an element.
  for (IXMLDOMElementPtr e = xmlGetFirstChildElement(root.get()); e;
       e = xmlGetNextElement(NodeOf(e.get()).get())) {
    names.push_back(Bytes(NodeOf(e.get())->NodeName()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  // From a non-element node as well: the comment's next element is b.
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(root.get());
  std::vector<IXMLDOMNodePtr> children = ListNodes(list.get());
  // The seven are a, text, comment, processing instruction, b, c and text, which puts the comment
  // at index 2. The assertion also guards the indexing below.
  ASSERT_EQ(children.size(), 7u);
  ASSERT_EQ(children[2]->NodeType(), XML_NODE_COMMENT);
  IXMLDOMElementPtr afterComment = xmlGetNextElement(children[2].get());
  ASSERT_TRUE(afterComment);
  EXPECT_EQ(Bytes(NodeOf(afterComment.get())->NodeName()), "b");
  // The root has no siblings at all.
  EXPECT_FALSE(xmlGetNextElement(NodeOf(root.get()).get()));
}

// Callers may chain these functions without checking each result: an empty pointer passed on gives
// an empty pointer or an empty string again.
TEST_F(CatalogueWalkTest, NullArgumentsGiveNothing) {
  EXPECT_FALSE(xmlLoadFile(nullptr));
  EXPECT_FALSE(xmlLoadFile(""));
  EXPECT_FALSE(xmlGetDocElement(nullptr));
  EXPECT_FALSE(xmlGetFirstChildElement(nullptr));
  EXPECT_FALSE(xmlFindNode(nullptr, "//root"));
  EXPECT_FALSE(xmlFindNodeListChild(nullptr));
  EXPECT_FALSE(xmlGetNextElement(nullptr));
  EXPECT_TRUE(xmlGetAtt(nullptr, "name").IsEmpty());
  IXMLDOMElementPtr root = LoadRoot("<root a='1'/>");
  ASSERT_TRUE(root);
  // xmlFindNode tests for a null expression before converting it, since Utf8FromCp936 would take
  // null for an empty text.
  EXPECT_FALSE(xmlFindNode(root.get(), nullptr));
  EXPECT_TRUE(xmlGetAtt(root.get(), nullptr).IsEmpty());
}

}  // namespace
}  // namespace qirra::xml::testing
