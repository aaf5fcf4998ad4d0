/*
 * Forwards to the XML layer and decides which of its failures become exceptions. The two view
 * functions check their HRESULT, whereas ChildNodeList ignores those of its list calls and lets a
 * zero or empty result speak. Callers walk a list with Next() and use ElementView to pick out the
 * elements.
 */
#include "bindings/xml_calls.h"

#include <utility>

#include "qirra/comerror.h"

namespace zandrik {

namespace {

[[noreturn]] void Raise(HRESULT hr) { throw _com_error(hr); }

}  // namespace

IXMLDOMDocumentPtr LoadXmlDocument(const char* path) { return xmlLoadFile(path); }

CString XmlLoadProblem(const char* path) { return xmlLoadFileProblem(path); }

IXMLDOMElementPtr DocumentElementOf(IXMLDOMDocument* document) {
  return xmlGetDocElement(document);
}

bool HasChildElement(IXMLDOMElement* element) {
  return static_cast<bool>(xmlGetFirstChildElement(element));
}

IXMLDOMNodePtr FindFirstNode(IXMLDOMElement* element, const char* xpath) {
  return xmlFindNode(element, xpath);
}

IXMLDOMElementPtr NextSiblingElement(IXMLDOMNode* node) { return xmlGetNextElement(node); }

CString AttributeOf(IXMLDOMElement* element, const char* name) { return xmlGetAtt(element, name); }

IXMLDOMElementPtr ElementView(IXMLDOMNode* node) {
  IXMLDOMElementPtr element;
  if (node == nullptr) return element;
  // The smart pointer owns whatever the layer wrote, also when the view failed.
  HRESULT hr = node->QueryElement(element.Receive());
  // Tested before FAILED because E_NOINTERFACE is itself a failure code; a text node would
  // otherwise raise.
  if (hr == E_NOINTERFACE) return IXMLDOMElementPtr();
  if (FAILED(hr)) Raise(hr);
  return element;
}

IXMLDOMNodePtr NodeView(IXMLDOMElement* element) {
  IXMLDOMNodePtr node;
  if (element == nullptr) return node;
  HRESULT hr = element->QueryNode(node.Receive());
  // Here E_NOINTERFACE raises too, as every element is a node.
  if (FAILED(hr)) Raise(hr);
  return node;
}

ChildNodeList ChildNodeList::Of(IXMLDOMElement* element) {
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(element);
  // The other methods use `list_` unchecked, so no object may be built around null.
  if (!list) Raise(E_POINTER);
  return ChildNodeList(std::move(list));
}

AFX_LONG ChildNodeList::Length() const {
  // Preset because the HRESULT of get_length is dropped.
  AFX_LONG length = 0;
  list_->get_length(&length);
  return length;
}

void ChildNodeList::Reset() { list_->reset(); }

IXMLDOMNodePtr ChildNodeList::Next() {
  IXMLDOMNodePtr node;
  list_->nextNode(node.Receive());
  return node;
}

}  // namespace zandrik
