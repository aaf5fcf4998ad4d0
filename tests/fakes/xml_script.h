// The XML layer's part of the fakes' script: documents as trees of nodes by file path, and the
// failures that the fake XML objects are to give.
//
// A node is named in the log by its label, which is its name unless a test sets another, so
// that a test can tell two elements of one name apart.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qirra/types.h"
#include "qirra/xml.h"

namespace zandrik::fakes {

struct XmlNode {
  XmlNodeType type = XML_NODE_ELEMENT;
  std::string name;  // an element's name; "#comment", "#text" or a PI's target otherwise
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlNode> children;
  std::string label;  // how the log names the node; the name when empty

  const std::string& Label() const { return label.empty() ? name : label; }
};

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

XmlNode XmlElement(std::string name, XmlAttributes attributes = {},
                   std::vector<XmlNode> children = {});
XmlNode XmlComment();
XmlNode XmlText();
XmlNode XmlProcessingInstruction(std::string target);
// The node with `label` as its label.
XmlNode Labelled(std::string label, XmlNode node);

struct XmlScript {
  // Documents by path, each given as its document element.
  std::map<std::string, XmlNode> files;
  // By label: the failure of the node's element view (QueryElement) or of the element's node
  // view (QueryNode).
  std::map<std::string, HRESULT> elementViewFails;
  std::map<std::string, HRESULT> nodeViewFails;
  // Labels of the elements for which xmlFindNodeListChild gives no list, and of those whose
  // list's get_length fails (without writing the length).
  std::set<std::string> nullChildLists;
  std::set<std::string> lengthFails;
};

}  // namespace zandrik::fakes
