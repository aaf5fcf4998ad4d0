/*
 * Presents an element's children as a list object with a cursor into the libxml2 sibling chain,
 * where each node handed out is wrapped afresh and the held document reference keeps the chain
 * alive.
 */
#include "child_list.h"

#include <utility>

#include "failure.h"
#include "node.h"

namespace qirra::xml {
namespace {

// Documents are never changed once loaded, so the list walks the live sibling chain instead
// of copying it.
class ChildList final : public RefCounted<IXMLDOMNodeList> {
 public:
  ChildList(XmlPtr<Document> document, xmlNodePtr parent) noexcept
      : document_(std::move(document)), parent_(parent), next_(parent->children) {}

  HRESULT get_length(AFX_LONG* length) override {
    if (length == nullptr) return E_POINTER;
    AFX_LONG count = 0;
    // Counted from the first child on every call, so the cursor of nextNode() does not move.
    for (xmlNodePtr child = parent_->children; child != nullptr; child = child->next) ++count;
    *length = count;
    return S_OK;
  }

  HRESULT reset() override {
    next_ = parent_->children;
    return S_OK;
  }

  HRESULT nextNode(IXMLDOMNode** node) override {
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    if (next_ == nullptr) return S_FALSE;
    try {
      *node = MakeNode(document_, next_).Detach();
    } catch (const _com_error& e) {
      return e.Error();
    }
    // Reached only once the wrapper exists: when MakeNode raises, the cursor still stands on the
    // same node and a repeated call tries it again.
    next_ = next_->next;
    return S_OK;
  }

 private:
  XmlPtr<Document> document_;
  xmlNodePtr parent_;
  xmlNodePtr next_;
};

}  // namespace

IXMLDOMNodeListPtr MakeChildList(const XmlPtr<Document>& document, xmlNodePtr parent) {
  return IXMLDOMNodeListPtr::Adopt(New<ChildList>(document, parent));
}

}  // namespace qirra::xml
