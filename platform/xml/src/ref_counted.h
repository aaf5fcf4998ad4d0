// The reference counting shared by every XML object. Internal to qirra_xml.
//
// An object starts with one reference, owned by whoever made it (normally handed straight to
// XmlPtr::Adopt), and deletes itself when the last one is released. The count is not atomic:
// a document and its nodes belong to one thread at a time.
#pragma once

#include "live_count.h"
#include "qirra/xml.h"

namespace qirra::xml {

template <class Interface>
class RefCounted : public Interface {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  unsigned long AddRef() override { return ++references_; }
  unsigned long Release() override {
    unsigned long left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() noexcept = default;
  ~RefCounted() override = default;

 private:
  unsigned long references_ = 1;
  LiveToken live_;
};

// One more reference to `object`, held as a pointer to the interface `To`.
template <class To, class From>
XmlPtr<To> Share(From* object) {
  if (object == nullptr) return XmlPtr<To>();
  object->AddRef();
  return XmlPtr<To>::Adopt(object);
}

}  // namespace qirra::xml
