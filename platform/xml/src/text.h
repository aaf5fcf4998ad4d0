// Between libxml2's UTF-8 and the code page 936 text of the interface. Internal to qirra_xml.
#pragma once

#include <libxml/xmlstring.h>

#include <string>
#include <string_view>

#include "qirra/cstring.h"

namespace qirra::xml {

// UTF-8 as code page 936, a character that code page 936 cannot hold becoming '?'.
CString Cp936FromUtf8(std::string_view utf8);

// Code page 936 text as UTF-8; false when it is no valid code page 936 text.
bool Utf8FromCp936(const char* cp936, std::string& utf8);

// "prefix:name", or "name" without a prefix: how the DOM names elements and attributes.
std::string QualifiedName(const xmlChar* prefix, const xmlChar* name);

inline std::string_view View(const xmlChar* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}

}  // namespace qirra::xml
