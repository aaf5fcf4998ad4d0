// Dropping the white space that only lays a document out. Internal to qirra_xml.
#pragma once

#include <libxml/tree.h>

namespace qirra::xml {

// Removes every text node that holds nothing but white space (space, tab, CR, LF), except
// where xml:space="preserve" is in force, so that child lists of an indented document hold
// only the nodes that carry something. CDATA sections are kept as written.
void RemoveBlankText(xmlDocPtr doc);

}  // namespace qirra::xml
