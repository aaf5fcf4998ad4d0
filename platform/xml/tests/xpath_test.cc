// xmlFindNode: the first selected node in document order, of any kind, or none.
#include <gtest/gtest.h>

#include <string>

#include "qirra/xml.h"
#include "xml_test_support.h"

namespace qirra::xml::testing {
namespace {

constexpr const char* kDocument = R"(<doc xmlns:p="urn:p">
  <!-- first comment -->
  <a id="1"><b id="2"/><p:c id="3">text</p:c></a>
  <b id="4"/>
  <?target data?>
</doc>)";

struct FindCase {
  const char* xpath;
  XmlNodeType type;  // XML_NODE_OTHER with an empty name: nothing is found
  const char* name;
  const char* id;  // for elements: the "id" attribute
};

class FindNodeTest : public XmlTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindNodeTest, GivesTheFirstSelectedNode) {
  const FindCase& c = GetParam();
  IXMLDOMElementPtr root = LoadRoot(kDocument);
  ASSERT_TRUE(root);
  // Searched from a nested element: an absolute expression ignores where it starts.
  IXMLDOMElementPtr start = xmlGetFirstChildElement(root.get());
  IXMLDOMNodePtr found = xmlFindNode(start.get(), c.xpath);
  if (c.name[0] == '\0') {
    EXPECT_FALSE(found);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->NodeType(), c.type);
  EXPECT_EQ(Bytes(found->NodeName()), c.name);
  IXMLDOMElementPtr element;
  HRESULT hr = found->QueryElement(element.Receive());
  if (c.type == XML_NODE_ELEMENT) {
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Bytes(xmlGetAtt(element.get(), "id")), c.id);
  } else {
    EXPECT_EQ(hr, E_NOINTERFACE);
    EXPECT_FALSE(element);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindNodeTest,
    ::testing::Values(
        FindCase{"//b", XML_NODE_ELEMENT, "b", "2"},
        // A union lists the later node first; the result is still the earlier.
        FindCase{"//b[@id='4'] | //a", XML_NODE_ELEMENT, "a", "1"},
        FindCase{"/doc/b", XML_NODE_ELEMENT, "b", "4"},
        FindCase{"//*[local-name()='c']", XML_NODE_ELEMENT, "p:c", "3"},
        // Relative to the starting element `a`.
        FindCase{"b", XML_NODE_ELEMENT, "b", "2"},
        FindCase{"//comment()", XML_NODE_COMMENT, "#comment", ""},
        FindCase{"//processing-instruction()", XML_NODE_PROCESSING_INSTRUCTION, "target", ""},
        FindCase{"//text()", XML_NODE_TEXT, "#text", ""},
        FindCase{"//b/@id", XML_NODE_ATTRIBUTE, "id", ""},
        FindCase{"/", XML_NODE_DOCUMENT, "#document", ""},
        FindCase{"//missing", XML_NODE_OTHER, "", ""},
        // Not a node-set.
        FindCase{"count(//b)", XML_NODE_OTHER, "", ""}, FindCase{"'text'", XML_NODE_OTHER, "", ""},
        // Namespace nodes are no part of the tree.
        FindCase{"//a/namespace::*", XML_NODE_OTHER, "", ""},
        // Does not compile.
        FindCase{"//b[", XML_NODE_OTHER, "", ""}, FindCase{"", XML_NODE_OTHER, "", ""},
        FindCase{"//p:c", XML_NODE_OTHER, "", ""},
        FindCase{"unknown-function()", XML_NODE_OTHER, "", ""}));

TEST_F(XmlTest, FoundNodesOutliveEverythingElse) {
  IXMLDOMNodePtr attribute;
  IXMLDOMNodePtr comment;
  {
    IXMLDOMElementPtr root = LoadRoot(kDocument);
    ASSERT_TRUE(root);
    attribute = xmlFindNode(root.get(), "//b/@id");
    comment = xmlFindNode(root.get(), "//comment()");
  }
  ASSERT_TRUE(attribute);
  ASSERT_TRUE(comment);
  EXPECT_EQ(Bytes(attribute->NodeName()), "id");
  EXPECT_EQ(attribute->LineNumber(), 3);
  EXPECT_EQ(comment->LineNumber(), 2);
  IXMLDOMElementPtr next = xmlGetNextElement(comment.get());
  ASSERT_TRUE(next);
  EXPECT_EQ(Bytes(xmlGetAtt(next.get(), "id")), "1");
  EXPECT_FALSE(xmlGetNextElement(attribute.get()));
}

TEST_F(XmlTest, BadExpressionsPrintNothing) {
  IXMLDOMElementPtr root = LoadRoot(kDocument);
  ASSERT_TRUE(root);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(xmlFindNode(root.get(), "//b["));
  EXPECT_FALSE(xmlFindNode(root.get(), "///"));
  EXPECT_FALSE(xmlFindNode(root.get(), "//x:y"));
  EXPECT_FALSE(xmlFindNode(root.get(), "nosuch(1)"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace qirra::xml::testing
