// Shared by the XML layer's tests: a fixture that writes each document into a fresh temporary
// directory and checks, after every test, that no XML object is left alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "qirra/xml.h"
#include "temp_dir.h"

namespace qirra::xml::testing {

class XmlTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(xmlLiveObjectCount(), 0); }

  // Writes `bytes` to a file of the temporary directory and loads it.
  IXMLDOMDocumentPtr Load(std::string_view bytes, std::string_view name = "doc.xml") {
    return xmlLoadFile(dir_.Write(name, bytes).c_str());
  }

  // The document element of `bytes`; it keeps its document alive on its own.
  IXMLDOMElementPtr LoadRoot(std::string_view bytes) {
    IXMLDOMDocumentPtr document = Load(bytes);
    return xmlGetDocElement(document.get());
  }

  zandrik::testing::TempDir dir_;
};

inline std::string Bytes(const CString& text) { return std::string(text.View()); }

// The element view of a node, or none.
inline IXMLDOMElementPtr ElementOf(IXMLDOMNode* node) {
  IXMLDOMElementPtr element;
  if (node != nullptr) node->QueryElement(element.Receive());
  return element;
}

// The node view of an element.
inline IXMLDOMNodePtr NodeOf(IXMLDOMElement* element) {
  IXMLDOMNodePtr node;
  if (element != nullptr) element->QueryNode(node.Receive());
  return node;
}

// Every node of the list, from its start.
inline std::vector<IXMLDOMNodePtr> ListNodes(IXMLDOMNodeList* list) {
  std::vector<IXMLDOMNodePtr> nodes;
  list->reset();
  IXMLDOMNodePtr node;
  while (list->nextNode(node.Receive()) == S_OK) nodes.push_back(node);
  return nodes;
}

// The names of the element's child nodes, in order.
inline std::vector<std::string> ChildNames(IXMLDOMElement* element) {
  std::vector<std::string> names;
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(element);
  for (const IXMLDOMNodePtr& node : ListNodes(list.get())) names.push_back(Bytes(node->NodeName()));
  return names;
}

}  // namespace qirra::xml::testing
