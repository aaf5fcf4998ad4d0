/*
 * Wraps libxml2 nodes in counted interface objects and gets from such an object back to its node.
 * The class is chosen by node type when the wrapper is made, so QueryElement is answered by the
 * class alone. Type, name and line are worked out from the node on each call.
 */
#include "node.h"

#include <utility>

#include "failure.h"
#include "node_info.h"

namespace qirra::xml {
namespace {

// NodeRef is a second base beside the interface, which is what lets NodeRefOf reach it from an
// interface pointer.
template <class Interface>
class NodeObject : public RefCounted<Interface>, public NodeRef {
 public:
  NodeObject(XmlPtr<Document> document, xmlNodePtr node) noexcept
      : NodeRef(std::move(document), node) {}

  XmlNodeType NodeType() const override { return NodeTypeOf(node()); }
  CString NodeName() const override {
    // Building the name allocates, and a std::bad_alloc must leave here as a _com_error.
    return RaisingOutOfMemory([&] { return NodeNameOf(node()); });
  }
  int LineNumber() const override { return LineNumberOf(node()); }
};

class ElementObject final : public NodeObject<IXMLDOMElement> {
 public:
  using NodeObject::NodeObject;

  HRESULT QueryElement(IXMLDOMElement** element) override {
    if (element == nullptr) return E_POINTER;
    // The pointer handed out counts as a reference of its own.
    AddRef();
    *element = this;
    return S_OK;
  }

  HRESULT QueryNode(IXMLDOMNode** node) override {
    if (node == nullptr) return E_POINTER;
    AddRef();
    *node = this;
    return S_OK;
  }
};

// Every node that is no element: text, comment, processing instruction, attribute, document.
class OtherNodeObject final : public NodeObject<IXMLDOMNode> {
 public:
  using NodeObject::NodeObject;

  HRESULT QueryElement(IXMLDOMElement** element) override {
    if (element == nullptr) return E_POINTER;
    *element = nullptr;
    return E_NOINTERFACE;
  }
};

}  // namespace

IXMLDOMNodePtr MakeNode(const XmlPtr<Document>& document, xmlNodePtr node) {
  if (node == nullptr) return IXMLDOMNodePtr();
  if (node->type == XML_ELEMENT_NODE) {
    return IXMLDOMNodePtr::Adopt(New<ElementObject>(document, node));
  }
  return IXMLDOMNodePtr::Adopt(New<OtherNodeObject>(document, node));
}

IXMLDOMElementPtr MakeElement(const XmlPtr<Document>& document, xmlNodePtr node) {
  if (node == nullptr) return IXMLDOMElementPtr();
  // The node's type is not checked here: whatever is passed will answer QueryElement with success.
  return IXMLDOMElementPtr::Adopt(New<ElementObject>(document, node));
}

const NodeRef* NodeRefOf(IXMLDOMNode* node) {
  if (node == nullptr) return nullptr;
  // A cast across to the sibling base, resolved at run time; it gives null for another
  // implementation's object.
  auto* ours = dynamic_cast<const NodeRef*>(node);
  if (ours == nullptr) Raise(E_INVALIDARG);
  return ours;
}

}  // namespace qirra::xml
