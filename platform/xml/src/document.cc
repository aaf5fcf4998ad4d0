/*
 * Ties a libxml2 tree's lifetime to a counted object and finds that object again behind an
 * interface pointer.
 */
#include "document.h"

#include "failure.h"

namespace qirra::xml {

XmlPtr<Document> Document::Adopt(xmlDocPtr doc) {
  auto* object = new (std::nothrow) Document(doc);
  if (object == nullptr) {
    // No object exists yet whose destructor could free the tree.
    xmlFreeDoc(doc);
    Raise(E_OUTOFMEMORY);
  }
  return XmlPtr<Document>::Adopt(object);
}

Document::~Document() { xmlFreeDoc(doc_); }

Document* DocumentOf(IXMLDOMDocument* document) {
  if (document == nullptr) return nullptr;
  auto* ours = dynamic_cast<Document*>(document);
  if (ours == nullptr) Raise(E_INVALIDARG);
  return ours;
}

}  // namespace qirra::xml
