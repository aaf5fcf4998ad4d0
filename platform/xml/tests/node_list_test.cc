// Child-node lists, the element and node views, names, types, line numbers and lifetimes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qirra/xml.h"
#include "xml_test_support.h"

namespace qirra::xml::testing {
namespace {

using NodeListTest = XmlTest;

// The one root holds six children of five kinds, so the length must be 6 and every nextNode step
// has a row of type and name to match.
TEST_F(NodeListTest, CountsEveryKindOfChildAndWalksThemInOrder) {
  IXMLDOMElementPtr root =
      LoadRoot("<root><!-- note --><Plugin name='p'/>text<![CDATA[raw]]><?pi data?><Menu/></root>");
  ASSERT_TRUE(root);
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(root.get());
  ASSERT_TRUE(list);
  AFX_LONG length = -1;
  EXPECT_EQ(list->get_length(&length), S_OK);
  EXPECT_EQ(length, 6);

  struct Expected {
    XmlNodeType type;
    const char* name;
  };
  const Expected expected[] = {{XML_NODE_COMMENT, "#comment"},
                               {XML_NODE_ELEMENT, "Plugin"},
                               {XML_NODE_TEXT, "#text"},
                               {XML_NODE_CDATA, "#cdata-section"},
                               {XML_NODE_PROCESSING_INSTRUCTION, "pi"},
                               {XML_NODE_ELEMENT, "Menu"}};
  // The rows match by position only if the walk begins at the comment, so the list is rewound
  // before the loop.
  EXPECT_EQ(list->reset(), S_OK);
  for (const Expected& e : expected) {
    IXMLDOMNodePtr node;
    ASSERT_EQ(list->nextNode(node.Receive()), S_OK);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->NodeType(), e.type);
    EXPECT_EQ(Bytes(node->NodeName()), e.name);
    IXMLDOMElementPtr element;
    // The Plugin and Menu rows give S_OK; the comment, text, CDATA and instruction rows give
    // E_NOINTERFACE and leave the pointer empty.
    EXPECT_EQ(node->QueryElement(element.Receive()),
              e.type == XML_NODE_ELEMENT ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(static_cast<bool>(element), e.type == XML_NODE_ELEMENT);
  }
  IXMLDOMNodePtr end;
  EXPECT_EQ(list->nextNode(end.Receive()), S_FALSE);
  EXPECT_FALSE(end);
  // A further call past the end must answer S_FALSE again and not wrap round to the comment.
  EXPECT_EQ(list->nextNode(end.Receive()), S_FALSE);
}

// A comment counts as a child: FunClass has length 2, and the first nextNode gives the comment,
// not Plugin. A caller that takes the first node for an element is left with an empty pointer.
TEST_F(NodeListTest, CommentAsFirstChildIsWhatResetAndNextNodeGive) {
  IXMLDOMElementPtr root =
      LoadRoot("<root><FunClass><!-- first --><Plugin name='p' ID='1'/></FunClass></root>");
  ASSERT_TRUE(root);
  IXMLDOMElementPtr funClass = xmlGetFirstChildElement(root.get());
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(funClass.get());
  ASSERT_TRUE(list);
  AFX_LONG length = 0;
  list->get_length(&length);
  EXPECT_EQ(length, 2);
  list->reset();
  IXMLDOMNodePtr first;
  ASSERT_EQ(list->nextNode(first.Receive()), S_OK);
  EXPECT_EQ(first->NodeType(), XML_NODE_COMMENT);
  IXMLDOMElementPtr element;
  EXPECT_EQ(first->QueryElement(element.Receive()), E_NOINTERFACE);
  EXPECT_FALSE(element);
  // What the import then does with the empty view.
  EXPECT_TRUE(xmlGetAtt(element.get(), "name").IsEmpty());
  // `element` is still null here, so a null element must give no list at all, without an
  // exception.
  EXPECT_FALSE(xmlFindNodeListChild(element.get()));
  // Starts from the comment itself and moves on through its siblings, which leads to Plugin.
  IXMLDOMElementPtr plugin = xmlGetNextElement(first.get());
  ASSERT_TRUE(plugin);
  EXPECT_EQ(Bytes(xmlGetAtt(plugin.get(), "name")), "p");
}

// Rewinds once from the middle, after b, and once from the end; both times the next node must be a
// again.
TEST_F(NodeListTest, ResetStartsOverAfterAnyPosition) {
  IXMLDOMElementPtr root = LoadRoot("<root><a/><b/><c/></root>");
  ASSERT_TRUE(root);
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(root.get());
  IXMLDOMNodePtr node;
  // A fresh list starts at the first child even without reset.
  ASSERT_EQ(list->nextNode(node.Receive()), S_OK);
  EXPECT_EQ(Bytes(node->NodeName()), "a");
  list->nextNode(node.Receive());
  EXPECT_EQ(Bytes(node->NodeName()), "b");
  list->reset();
  list->nextNode(node.Receive());
  EXPECT_EQ(Bytes(node->NodeName()), "a");
  // Runs the list out to S_FALSE, so that the reset below starts from the end position.
  while (list->nextNode(node.Receive()) == S_OK) {
  }
  list->reset();
  list->nextNode(node.Receive());
  EXPECT_EQ(Bytes(node->NodeName()), "a");
  // Two lists of the same element keep their own positions.
  IXMLDOMNodeListPtr other = xmlFindNodeListChild(root.get());
  // ChildNames makes a list of its own and walks it to the end, while `list` still stands just
  // after a; its next node must therefore be b.
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"a", "b", "c"}));
  list->nextNode(node.Receive());
  EXPECT_EQ(Bytes(node->NodeName()), "b");
}

// An element without children still gives a list object, with length 0 and S_FALSE at the first
// step, unlike a null element, which gives none.
TEST_F(NodeListTest, EmptyElementGivesAnEmptyList) {
  IXMLDOMElementPtr root = LoadRoot("<root><empty/></root>");
  IXMLDOMElementPtr empty = xmlGetFirstChildElement(root.get());
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(empty.get());
  ASSERT_TRUE(list);
  // Starting from -1 makes the 0 below prove that get_length wrote its result.
  AFX_LONG length = -1;
  EXPECT_EQ(list->get_length(&length), S_OK);
  EXPECT_EQ(length, 0);
  list->reset();
  IXMLDOMNodePtr node;
  EXPECT_EQ(list->nextNode(node.Receive()), S_FALSE);
  EXPECT_FALSE(node);
}

TEST_F(NodeListTest, NullOutParametersGiveEPointer) {
  IXMLDOMElementPtr root = LoadRoot("<root><!-- c --><a/></root>");
  ASSERT_TRUE(root);
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(root.get());
  EXPECT_EQ(list->get_length(nullptr), E_POINTER);
  EXPECT_EQ(list->nextNode(nullptr), E_POINTER);
  EXPECT_EQ(root->QueryElement(nullptr), E_POINTER);
  EXPECT_EQ(root->QueryNode(nullptr), E_POINTER);
  IXMLDOMNodePtr comment;
  list->nextNode(comment.Receive());
  // Asked with a valid address, a comment would answer E_NOINTERFACE; the null address has to be
  // reported ahead of that.
  EXPECT_EQ(comment->QueryElement(nullptr), E_POINTER);
}

TEST_F(NodeListTest, ElementAndNodeViewsAreTheSameNode) {
  IXMLDOMElementPtr root = LoadRoot("<root><Menu name='m'/></root>");
  // The temporary element pointer is gone after this statement, so `asNode` must hold a reference
  // of its own.
  IXMLDOMNodePtr asNode = NodeOf(xmlGetFirstChildElement(root.get()).get());
  ASSERT_TRUE(asNode);
  EXPECT_EQ(asNode->NodeType(), XML_NODE_ELEMENT);
  IXMLDOMElementPtr back = ElementOf(asNode.get());
  ASSERT_TRUE(back);
  EXPECT_EQ(Bytes(xmlGetAtt(back.get(), "name")), "m");
  IXMLDOMNodePtr again = NodeOf(back.get());
  EXPECT_EQ(Bytes(again->NodeName()), "Menu");
}

// The document and plugin pointers end with the inner block, so `list` and `menu` alone must keep
// the tree usable.
TEST_F(NodeListTest, NodesKeepTheirDocumentAlive) {
  IXMLDOMNodeListPtr list;
  IXMLDOMElementPtr menu;
  {
    IXMLDOMDocumentPtr document = Load("<root><Plugin><Menu name='kept'/></Plugin></root>");
    ASSERT_TRUE(document);
    IXMLDOMElementPtr plugin = xmlGetFirstChildElement(xmlGetDocElement(document.get()).get());
    list = xmlFindNodeListChild(plugin.get());
    menu = xmlGetFirstChildElement(plugin.get());
  }
  // Only the list and the element hold the document now.
  EXPECT_EQ(xmlLiveObjectCount(), 3);
  EXPECT_EQ(Bytes(xmlGetAtt(menu.get(), "name")), "kept");
  menu.Release();
  // Of the three objects, document, list and element, only the element goes; the list still holds
  // the document.
  EXPECT_EQ(xmlLiveObjectCount(), 2);
  IXMLDOMNodePtr node;
  ASSERT_EQ(list->nextNode(node.Receive()), S_OK);
  EXPECT_EQ(Bytes(xmlGetAtt(ElementOf(node.get()).get(), "name")), "kept");
  // Released by hand because the count is checked while these variables are still in scope. The
  // node and the list both hold the document, so 0 needs both gone.
  node.Release();
  list.Release();
  EXPECT_EQ(xmlLiveObjectCount(), 0);
}

TEST_F(NodeListTest, ReferenceCountsAreExact) {
  IXMLDOMDocumentPtr document = Load("<root/>");
  ASSERT_TRUE(document);
  EXPECT_EQ(xmlLiveObjectCount(), 1);
  IXMLDOMElementPtr root = xmlGetDocElement(document.get());
  EXPECT_EQ(xmlLiveObjectCount(), 2);
  // A view is the same object with one more reference, not a new object.
  IXMLDOMNodePtr node = NodeOf(root.get());
  IXMLDOMElementPtr element = ElementOf(node.get());
  EXPECT_EQ(xmlLiveObjectCount(), 2);
  // root, node and element each hold one reference to the same object, so a further AddRef gives 4
  // and its matching Release 3.
  EXPECT_EQ(root->AddRef(), 4u);
  EXPECT_EQ(root->Release(), 3u);
  node.Release();
  element.Release();
  document.Release();
  // The document's own pointer is gone, yet the count stays at 2 because the root element still
  // refers to the document.
  EXPECT_EQ(xmlLiveObjectCount(), 2);
  EXPECT_EQ(root->Release(), 0u);  // the last reference: both objects go
  // The direct Release above already gave up the reference that `root` stands for. Detach empties
  // the pointer without releasing; otherwise its destructor would release an object that no longer
  // exists.
  root.Detach();
  EXPECT_EQ(xmlLiveObjectCount(), 0);
}

TEST_F(NodeListTest, NamesCarryPrefixesAndLineNumbersFollowTheFile) {
  IXMLDOMElementPtr root = LoadRoot(
      "<?xml version='1.0'?>\n"
      "<root xmlns:q='urn:q'>\n"
      "  <!-- line 3 -->\n"
      "  <q:item q:key='1'/>\n"
      "\n"
      "  <plain/>\n"
      "</root>\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(NodeOf(root.get())->LineNumber(), 2);
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(root.get());
  std::vector<IXMLDOMNodePtr> nodes = ListNodes(list.get());
  // The line breaks and indentation between the tags give no text nodes in this list, so plain is
  // nodes[2].
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]->LineNumber(), 3);
  EXPECT_EQ(Bytes(nodes[1]->NodeName()), "q:item");
  EXPECT_EQ(nodes[1]->LineNumber(), 4);
  EXPECT_EQ(Bytes(xmlGetAtt(ElementOf(nodes[1].get()).get(), "q:key")), "1");
  // Attributes are looked up by their name as written: "q:key" finds 1, while the bare "key" finds
  // nothing.
  EXPECT_TRUE(xmlGetAtt(ElementOf(nodes[1].get()).get(), "key").IsEmpty());
  EXPECT_EQ(nodes[2]->LineNumber(), 6);
}

// A node that another implementation made is refused, not taken apart.
class ForeignElement final : public IXMLDOMElement {
 public:
  // Nothing is counted, since the object lives on the test's stack and no Release may delete it.
  unsigned long AddRef() override { return 1; }
  unsigned long Release() override { return 1; }
  HRESULT QueryElement(IXMLDOMElement** element) override {
    *element = this;
    return S_OK;
  }
  // It reports itself as an element, so the node type alone cannot be the ground for refusing it.
  XmlNodeType NodeType() const override { return XML_NODE_ELEMENT; }
  CString NodeName() const override { return "foreign"; }
  int LineNumber() const override { return 0; }
  HRESULT QueryNode(IXMLDOMNode** node) override {
    *node = this;
    return S_OK;
  }
};

TEST_F(NodeListTest, ForeignObjectsRaiseInvalidArgument) {
  ForeignElement foreign;
  // Runs one call and demands a _com_error that carries E_INVALIDARG; an exception of another type
  // is not caught here and fails the test.
  auto expectInvalid = [](auto&& call) {
    try {
      call();
      // Reached only when the call returns normally; without it, a function that accepted the
      // foreign object would pass unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), E_INVALIDARG);
    }
  };
  expectInvalid([&] { xmlGetAtt(&foreign, "name"); });
  expectInvalid([&] { xmlFindNodeListChild(&foreign); });
  expectInvalid([&] { xmlGetFirstChildElement(&foreign); });
  expectInvalid([&] { xmlGetNextElement(&foreign); });
  expectInvalid([&] { xmlFindNode(&foreign, "/"); });
}

}  // namespace
}  // namespace qirra::xml::testing
