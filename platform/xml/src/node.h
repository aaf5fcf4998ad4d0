// Node and element objects: one wrapper for one libxml2 node, made when an operation hands the
// node out. Internal to qirra_xml.
//
// Two wrappers of the same node may exist at once; they are equal in all but identity. Each
// holds a reference to its document.
#pragma once

#include <libxml/tree.h>

#include <utility>

#include "document.h"
#include "qirra/xml.h"

namespace qirra::xml {

// What every node object of this layer holds: its document and its libxml2 node (not null).
class NodeRef {
 public:
  NodeRef(const NodeRef&) = delete;
  NodeRef& operator=(const NodeRef&) = delete;

  const XmlPtr<Document>& document() const noexcept { return document_; }
  xmlNodePtr node() const noexcept { return node_; }

 protected:
  NodeRef(XmlPtr<Document> document, xmlNodePtr node) noexcept
      : document_(std::move(document)), node_(node) {}
  ~NodeRef() = default;

 private:
  XmlPtr<Document> document_;
  xmlNodePtr node_;
};

// A node object for `node` of `document` (an element object when it is an element); none for
// a null node. Raises E_OUTOFMEMORY.
IXMLDOMNodePtr MakeNode(const XmlPtr<Document>& document, xmlNodePtr node);
// An element object for `node`, which must be null or an element. Raises E_OUTOFMEMORY.
IXMLDOMElementPtr MakeElement(const XmlPtr<Document>& document, xmlNodePtr node);

// The layer's view of a node given at the interface: null for null; raises E_INVALIDARG for
// an object that this layer did not make.
const NodeRef* NodeRefOf(IXMLDOMNode* node);

}  // namespace qirra::xml
