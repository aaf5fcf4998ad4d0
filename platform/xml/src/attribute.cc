// xmlGetAtt: an attribute's value as it stands in the file.
#include <libxml/tree.h>

#include <string>

#include "failure.h"
#include "node.h"
#include "qirra/xml.h"
#include "text.h"

namespace qx = qirra::xml;

namespace {

xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& qualifiedName) {
  for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    const xmlChar* prefix = attribute->ns != nullptr ? attribute->ns->prefix : nullptr;
    if (qx::QualifiedName(prefix, attribute->name) == qualifiedName) return attribute;
  }
  return nullptr;
}

// The value as written: the parser has replaced character references and the predefined
// entities; a reference to any other entity stays the text "&name;". libxml2's own
// xmlGetProp would expand such references recursively, which is what turns a few hundred
// bytes of nested entities into gigabytes.
std::string ValueOf(xmlAttrPtr attribute) {
  std::string value;
  for (xmlNodePtr part = attribute->children; part != nullptr; part = part->next) {
    if (part->type == XML_ENTITY_REF_NODE) {
      value.push_back('&');
      value.append(qx::View(part->name));
      value.push_back(';');
    } else {
      value.append(qx::View(part->content));
    }
  }
  return value;
}

}  // namespace

CString xmlGetAtt(IXMLDOMElement* element, const char* name) {
  return qx::RaisingOutOfMemory([&] {
    const qx::NodeRef* ref = qx::NodeRefOf(element);
    std::string utf8Name;
    if (ref == nullptr || name == nullptr || !qx::Utf8FromCp936(name, utf8Name)) {
      return CString();
    }
    xmlAttrPtr attribute = FindAttribute(ref->node(), utf8Name);
    if (attribute == nullptr) return CString();
    return qx::Cp936FromUtf8(ValueOf(attribute));
  });
}
