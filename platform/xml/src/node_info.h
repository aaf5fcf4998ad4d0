// What the node interface tells about a libxml2 node. Internal to qirra_xml.
#pragma once

#include <libxml/tree.h>

#include "qirra/cstring.h"
#include "qirra/xml.h"

namespace qirra::xml {

XmlNodeType NodeTypeOf(const xmlNode* node);

// The qualified name of an element, attribute, processing instruction or entity reference;
// "#text", "#cdata-section", "#comment", "#document" for those kinds; "" for any other.
CString NodeNameOf(const xmlNode* node);

// The 1-based line on which the node starts, an attribute's being its element's; 0 when
// unknown.
int LineNumberOf(const xmlNode* node);

}  // namespace qirra::xml
