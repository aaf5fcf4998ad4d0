// The list of an element's child nodes. Internal to qirra_xml.
#pragma once

#include <libxml/tree.h>

#include "document.h"
#include "qirra/xml.h"

namespace qirra::xml {

// A list over the children of `parent` (an element of `document`, not null), positioned at
// its first child. Raises E_OUTOFMEMORY.
IXMLDOMNodeListPtr MakeChildList(const XmlPtr<Document>& document, xmlNodePtr parent);

}  // namespace qirra::xml
