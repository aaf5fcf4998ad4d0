// The operations that move through the tree: document element, first child element, next
// sibling element and the child-node list.
#include <libxml/tree.h>

#include "child_list.h"
#include "document.h"
#include "failure.h"
#include "node.h"
#include "qirra/xml.h"

namespace qx = qirra::xml;

namespace {

// The search begins with `node` itself: from the chain text, comment, <b>, it passes two nodes and
// returns <b>. Null in gives null out.
xmlNodePtr FirstElementFrom(xmlNodePtr node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

}  // namespace

IXMLDOMElementPtr xmlGetDocElement(IXMLDOMDocument* document) {
  return qx::RaisingOutOfMemory([&] {
    qx::Document* ours = qx::DocumentOf(document);
    if (ours == nullptr) return IXMLDOMElementPtr();
    // DocumentOf returns a bare pointer, while the element object must hold a counted one to keep
    // the tree alive.
    return qx::MakeElement(qx::Share<qx::Document>(ours), xmlDocGetRootElement(ours->doc()));
  });
}

IXMLDOMElementPtr xmlGetFirstChildElement(IXMLDOMElement* element) {
  return qx::RaisingOutOfMemory([&] {
    const qx::NodeRef* ref = qx::NodeRefOf(element);
    if (ref == nullptr) return IXMLDOMElementPtr();
    // An element without children passes null through both calls, and the result is a null
    // pointer.
    return qx::MakeElement(ref->document(), FirstElementFrom(ref->node()->children));
  });
}

// The list covers text, comments and other child nodes too, not only elements. An element without
// children gives an empty list, a null element no list.
IXMLDOMNodeListPtr xmlFindNodeListChild(IXMLDOMElement* element) {
  return qx::RaisingOutOfMemory([&] {
    const qx::NodeRef* ref = qx::NodeRefOf(element);
    if (ref == nullptr) return IXMLDOMNodeListPtr();
    return qx::MakeChildList(ref->document(), ref->node());
  });
}

IXMLDOMElementPtr xmlGetNextElement(IXMLDOMNode* node) {
  return qx::RaisingOutOfMemory([&] {
    const qx::NodeRef* ref = qx::NodeRefOf(node);
    // An attribute's siblings are attributes; the document has none.
    if (ref == nullptr || ref->node()->type == XML_ATTRIBUTE_NODE ||
        ref->node()->type == XML_DOCUMENT_NODE) {
      return IXMLDOMElementPtr();
    }
    // Starting at `next` keeps the node itself out of the result, so repeated calls advance.
    return qx::MakeElement(ref->document(), FirstElementFrom(ref->node()->next));
  });
}
