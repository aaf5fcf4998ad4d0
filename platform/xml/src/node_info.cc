/*
 * Translates a libxml2 node into the type, name and line number that the interface reports,
 * without keeping state.
 */
#include "node_info.h"

#include <climits>

#include "text.h"

namespace qirra::xml {

XmlNodeType NodeTypeOf(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      return XML_NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
      return XML_NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
      return XML_NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
      return XML_NODE_CDATA;
    case XML_PI_NODE:
      return XML_NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
      return XML_NODE_COMMENT;
    case XML_DOCUMENT_NODE:
      return XML_NODE_DOCUMENT;
    // Entity references end up here, yet NodeNameOf still gives them their name.
    default:
      return XML_NODE_OTHER;
  }
}

CString NodeNameOf(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      // Reading `ns` through xmlNode works for attributes too, because xmlAttr has the same field
      // layout up to that member.
      const xmlChar* prefix = node->ns != nullptr ? node->ns->prefix : nullptr;
      return Cp936FromUtf8(QualifiedName(prefix, node->name));
    }
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
      return Cp936FromUtf8(View(node->name));
    case XML_TEXT_NODE:
      return "#text";
    case XML_CDATA_SECTION_NODE:
      return "#cdata-section";
    case XML_COMMENT_NODE:
      return "#comment";
    case XML_DOCUMENT_NODE:
      return "#document";
    default:
      return CString();
  }
}

int LineNumberOf(const xmlNode* node) {
  // libxml2 stores no line in an attribute, so the line of its element is used.
  if (node->type == XML_ATTRIBUTE_NODE) node = node->parent;
  if (node == nullptr || node->type == XML_DOCUMENT_NODE) return 0;
  long line = xmlGetLineNo(node);
  // xmlGetLineNo gives -1 on failure; that, and a value too large for int, becomes 0.
  return line > 0 && line <= INT_MAX ? static_cast<int>(line) : 0;
}

}  // namespace qirra::xml
