// The XML document layer: a read-only document object model in the manner of MSXML
// (IXMLDOMDocument, IXMLDOMElement, IXMLDOMNode, IXMLDOMNodeList) and the `xml` operations
// over it.
//
// Contract:
// - Objects are reference-counted. Operations hand out smart pointers (`…Ptr`) that own one
//   reference; null means none. A node keeps its document alive.
// - Loading never touches the network, loads no external DTD or entity and expands no
//   entity; a file that is missing, larger than kMaxFileBytes (64 MiB) or not well-formed
//   gives no document. Blank text between elements is not kept: no text node that is only
//   white space survives loading, except under xml:space="preserve". The declared encoding is
//   honoured (UTF-8, UTF-16, GB2312, GBK, GB18030); texts come out as code page 936 bytes, a
//   character that code page 936 cannot hold becoming '?'.
// - Null arguments give empty results (no object, empty text), never a crash. An object that
//   this layer did not make, passed to its operations, raises _com_error(E_INVALIDARG).
// - A method given a null out-parameter returns E_POINTER.
// - The element view of a node that is no element is empty with E_NOINTERFACE. Other
//   failures raise _com_error with their HRESULT (E_OUTOFMEMORY when memory runs out).
// - A document and its nodes must not be used by two threads at once; different documents
//   are independent.
#pragma once

#include <utility>

#include "qirra/comerror.h"
#include "qirra/cstring.h"
#include "qirra/types.h"

// Node types, as the DOM numbers them.
enum XmlNodeType {
  XML_NODE_ELEMENT = 1,
  XML_NODE_ATTRIBUTE = 2,
  XML_NODE_TEXT = 3,
  XML_NODE_CDATA = 4,
  XML_NODE_PROCESSING_INSTRUCTION = 7,
  XML_NODE_COMMENT = 8,
  XML_NODE_DOCUMENT = 9,
  XML_NODE_OTHER = 0,
};

class IXMLDOMElement;

class QIRRA_XML_API IXMLDOMUnknown {
 public:
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;

 protected:
  virtual ~IXMLDOMUnknown();
};

class QIRRA_XML_API IXMLDOMNode : public IXMLDOMUnknown {
 public:
  // The element view: S_OK with an element (one more reference), or E_NOINTERFACE with null
  // when the node is no element.
  virtual HRESULT QueryElement(IXMLDOMElement** element) = 0;
  virtual XmlNodeType NodeType() const = 0;
  // The element's or PI's name ("#comment", "#text" for the others), code page 936. An
  // attribute or entity reference gives its name; a CDATA section "#cdata-section", the
  // document "#document"; a node of any other kind "". Names carry their prefix ("p:name").
  virtual CString NodeName() const = 0;
  // The line of the file on which the node starts (1-based; 0 when unknown).
  virtual int LineNumber() const = 0;
};

class QIRRA_XML_API IXMLDOMElement : public IXMLDOMNode {
 public:
  // The node view of the element: S_OK with the node (one more reference).
  virtual HRESULT QueryNode(IXMLDOMNode** node) = 0;
};

class QIRRA_XML_API IXMLDOMNodeList : public IXMLDOMUnknown {
 public:
  virtual HRESULT get_length(AFX_LONG* length) = 0;
  virtual HRESULT reset() = 0;
  // The next node of the list (S_OK), or null at the end (S_FALSE).
  virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
};

class QIRRA_XML_API IXMLDOMDocument : public IXMLDOMUnknown {};

// An owning smart pointer to one reference, like _com_ptr_t.
template <class T>
class XmlPtr {
 public:
  XmlPtr() noexcept = default;
  // Adopts a reference that the caller owns.
  static XmlPtr Adopt(T* p) noexcept {
    XmlPtr r;
    r.p_ = p;
    return r;
  }
  XmlPtr(const XmlPtr& o) noexcept : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  XmlPtr(XmlPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  XmlPtr& operator=(XmlPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~XmlPtr() {
    if (p_) p_->Release();
  }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void Release() noexcept { XmlPtr().swap(*this); }
  // For out-parameters: releases what is held and gives the slot.
  T** Receive() noexcept {
    Release();
    return &p_;
  }
  // Gives up the reference to the caller, leaving this empty.
  T* Detach() noexcept { return std::exchange(p_, nullptr); }
  void swap(XmlPtr& o) noexcept { std::swap(p_, o.p_); }

 private:
  T* p_ = nullptr;
};

using IXMLDOMDocumentPtr = XmlPtr<IXMLDOMDocument>;
using IXMLDOMElementPtr = XmlPtr<IXMLDOMElement>;
using IXMLDOMNodePtr = XmlPtr<IXMLDOMNode>;
using IXMLDOMNodeListPtr = XmlPtr<IXMLDOMNodeList>;

namespace qirra::xml {
// The largest file that xmlLoadFile reads; a larger one is refused by its size, unread.
inline constexpr long long kMaxFileBytes = 64LL * 1024 * 1024;
}  // namespace qirra::xml

// The document in the file at `path`, or none when it is missing, is no regular file, is
// larger than qirra::xml::kMaxFileBytes or cannot be parsed.
QIRRA_XML_API IXMLDOMDocumentPtr xmlLoadFile(const char* path);
// Why xmlLoadFile gives no document for the file at `path`, for a person who must correct
// the file: the parser's first error with its line and column ("line 3, column 12: ..."), or
// that it is no regular file that can be opened; empty text when the file loads.
QIRRA_XML_API CString xmlLoadFileProblem(const char* path);
// The document element, or none.
QIRRA_XML_API IXMLDOMElementPtr xmlGetDocElement(IXMLDOMDocument* document);
// The element's first child element, or none.
QIRRA_XML_API IXMLDOMElementPtr xmlGetFirstChildElement(IXMLDOMElement* element);
// The first node in document order that the XPath 1.0 expression selects in the element's
// document, or none (also for an expression that does not compile). The element is the
// context node of a relative expression. Namespace nodes are never given.
QIRRA_XML_API IXMLDOMNodePtr xmlFindNode(IXMLDOMElement* element, const char* xpath);
// The list of the element's child nodes of every kind; none for a null element.
QIRRA_XML_API IXMLDOMNodeListPtr xmlFindNodeListChild(IXMLDOMElement* element);
// The first element among the siblings that follow the node, whatever its name, or none
// (always none for an attribute or the document).
QIRRA_XML_API IXMLDOMElementPtr xmlGetNextElement(IXMLDOMNode* node);
// The attribute's value; empty when the attribute or the element is missing. `name` is the
// qualified name, matched exactly. Character references and the five predefined entities are
// replaced; a reference to any other entity stays as written ("&name;").
QIRRA_XML_API CString xmlGetAtt(IXMLDOMElement* element, const char* name);

// Debugging: XML objects (documents, nodes, lists) alive in this process.
QIRRA_XML_API int xmlLiveObjectCount();
