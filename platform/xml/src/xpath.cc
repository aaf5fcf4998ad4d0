// xmlFindNode: XPath 1.0 through libxml2, evaluated with the element as the context node.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>

#include "failure.h"
#include "libxml_errors.h"
#include "node.h"
#include "qirra/xml.h"
#include "text.h"

namespace qx = qirra::xml;

namespace {

class XPathContext {
 public:
  explicit XPathContext(xmlDocPtr doc) : context_(xmlXPathNewContext(doc)) {
    if (context_ == nullptr) qx::Raise(E_OUTOFMEMORY);
    qx::SilenceErrors(context_);
  }
  ~XPathContext() { xmlXPathFreeContext(context_); }
  XPathContext(const XPathContext&) = delete;
  XPathContext& operator=(const XPathContext&) = delete;
  xmlXPathContextPtr get() const noexcept { return context_; }

 private:
  xmlXPathContextPtr context_;
};

class XPathResult {
 public:
  explicit XPathResult(xmlXPathObjectPtr result) noexcept : result_(result) {}
  ~XPathResult() { xmlXPathFreeObject(result_); }
  XPathResult(const XPathResult&) = delete;
  XPathResult& operator=(const XPathResult&) = delete;
  xmlXPathObjectPtr get() const noexcept { return result_; }

 private:
  xmlXPathObjectPtr result_;
};

// The first node of the set in document order. Namespace nodes are skipped: libxml2 makes
// them as copies that die with the result, and they are no part of the tree.
xmlNodePtr FirstInDocumentOrder(xmlNodeSetPtr set) {
  if (set == nullptr) return nullptr;
  xmlXPathNodeSetSort(set);
  for (int i = 0; i < set->nodeNr; ++i) {
    if (set->nodeTab[i]->type != XML_NAMESPACE_DECL) return set->nodeTab[i];
  }
  return nullptr;
}

}  // namespace

IXMLDOMNodePtr xmlFindNode(IXMLDOMElement* element, const char* xpath) {
  return qx::RaisingOutOfMemory([&] {
    const qx::NodeRef* ref = qx::NodeRefOf(element);
    std::string expression;
    if (ref == nullptr || xpath == nullptr || !qx::Utf8FromCp936(xpath, expression)) {
      return IXMLDOMNodePtr();
    }
    qx::ScopedErrorSilence silence;
    XPathContext context(ref->document()->doc());
    context.get()->node = ref->node();
    XPathResult result(
        xmlXPathEval(reinterpret_cast<const xmlChar*>(expression.c_str()), context.get()));
    if (result.get() == nullptr) {
      // An expression that does not compile or cannot be evaluated selects nothing.
      qx::RaiseIfOutOfMemory(context.get()->lastError);
      return IXMLDOMNodePtr();
    }
    if (result.get()->type != XPATH_NODESET) return IXMLDOMNodePtr();
    return qx::MakeNode(ref->document(), FirstInDocumentOrder(result.get()->nodesetval));
  });
}
