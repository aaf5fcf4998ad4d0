// The document object: owns one parsed libxml2 document. Internal to qirra_xml.
//
// Every node and list object holds a reference to its document, so the libxml2 tree lives
// as long as anything that points into it.
#pragma once

#include <libxml/tree.h>

#include "qirra/xml.h"
#include "ref_counted.h"

namespace qirra::xml {

class Document final : public RefCounted<IXMLDOMDocument> {
 public:
  // Takes ownership of `doc` (not null); frees it when the object cannot be made, raising
  // E_OUTOFMEMORY.
  static XmlPtr<Document> Adopt(xmlDocPtr doc);

  explicit Document(xmlDocPtr doc) noexcept : doc_(doc) {}
  xmlDocPtr doc() const noexcept { return doc_; }

 private:
  ~Document() override;

  xmlDocPtr doc_;
};

// The document object behind a document given at the interface: null for null; raises
// E_INVALIDARG for an object that this layer did not make.
Document* DocumentOf(IXMLDOMDocument* document);

}  // namespace qirra::xml
