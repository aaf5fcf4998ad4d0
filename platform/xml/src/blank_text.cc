#include "blank_text.h"

namespace qirra::xml {
namespace {

bool IsLayoutOnly(xmlNodePtr node) {
  return node->type == XML_TEXT_NODE && xmlIsBlankNode(node) == 1 &&
         xmlNodeGetSpacePreserve(node->parent) != 1;
}

// The node after `node` in document order once its children are skipped; null at the end.
xmlNodePtr NextAfterSubtree(xmlDocPtr doc, xmlNodePtr node) {
  while (node->next == nullptr) {
    node = node->parent;
    if (node == nullptr || node == reinterpret_cast<xmlNodePtr>(doc)) return nullptr;
  }
  return node->next;
}

}  // namespace

void RemoveBlankText(xmlDocPtr doc) {
  // Iterative, so that the depth of the document costs no stack. Only elements are entered:
  // the children of an entity reference are its declaration, which is not part of the tree.
  xmlNodePtr node = doc->children;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    xmlNodePtr next = NextAfterSubtree(doc, node);
    if (IsLayoutOnly(node)) {
      xmlUnlinkNode(node);
      xmlFreeNode(node);
    }
    node = next;
  }
}

}  // namespace qirra::xml
