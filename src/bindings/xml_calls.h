// Typed calls to the XML document layer, the one place where the library reaches it.
//
// Objects are the layer's reference-counted smart pointers (qirra/xml.h): each result owns its
// reference and releases it when it goes, exceptions included; null means none. Null
// arguments give empty results.
//
// Failures: the layer's failed HRESULTs become _com_error here and nowhere else. Taking the
// element view of a node that is no element is not a failure (an empty view); any other
// failed view raises _com_error with the layer's code, and a child-node list that the layer
// does not give raises _com_error(E_POINTER). What the layer's operations raise themselves
// passes through unchanged.
#pragma once

#include <utility>

#include "qirra/cstring.h"
#include "qirra/types.h"
#include "qirra/xml.h"

namespace zandrik {

// The document in the file at `path`; none when it is missing or cannot be parsed.
IXMLDOMDocumentPtr LoadXmlDocument(const char* path);
// Why the file at `path` gives no document (the parser's first error with its line and column,
// or that it cannot be opened), in UTF-8; empty when it loads.
CString XmlLoadProblem(const char* path);
IXMLDOMElementPtr DocumentElementOf(IXMLDOMDocument* document);
bool HasChildElement(IXMLDOMElement* element);
// The first node, in document order, that `xpath` selects in the element's document.
IXMLDOMNodePtr FindFirstNode(IXMLDOMElement* element, const char* xpath);
// The first element among the siblings that follow `node`, whatever its name.
IXMLDOMElementPtr NextSiblingElement(IXMLDOMNode* node);
// The attribute's value; empty when it is missing.
CString AttributeOf(IXMLDOMElement* element, const char* name);

// The element view of `node`: empty for null and for a node that is no element.
IXMLDOMElementPtr ElementView(IXMLDOMNode* node);
// The node view of `element`: empty for null.
IXMLDOMNodePtr NodeView(IXMLDOMElement* element);

// The child nodes of an element, of every kind.
class ChildNodeList {
 public:
  // Raises _com_error(E_POINTER) when the layer gives no list.
  static ChildNodeList Of(IXMLDOMElement* element);

  // The number of child nodes; 0 when the layer cannot tell.
  AFX_LONG Length() const;
  // Back to the start, then the next node (none at the end). Their answers are not used.
  void Reset();
  IXMLDOMNodePtr Next();

 private:
  explicit ChildNodeList(IXMLDOMNodeListPtr list) noexcept : list_(std::move(list)) {}

  IXMLDOMNodeListPtr list_;
};

}  // namespace zandrik
