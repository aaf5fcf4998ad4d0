// The cache object's map from function numbers (above 0) to the name of a group that carries
// each. Asking whether a number is present is what every cached check does once, among checks
// of other numbers: the keys are kept in one flat array probed in place (open addressing, at
// most half full), so a question reads one or two neighbouring slots instead of chasing list
// nodes spread over the heap. The names are stored as the model says, beside the keys; no
// operation reads them.
//
// Numbers of 0 and below are never stored and never present. Copying is not needed and not
// offered; one thread at a time, as its cache object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qirra/cstring.h"

namespace zandrik {

class FunctionNumberMap {
 public:
  FunctionNumberMap() = default;
  FunctionNumberMap(const FunctionNumberMap&) = delete;
  FunctionNumberMap& operator=(const FunctionNumberMap&) = delete;

  // Stores `name` under `number`, replacing a name stored under it before; nothing for a
  // number of 0 or below.
  void InsertOrAssign(std::int32_t number, CString name);
  bool Contains(std::int32_t number) const noexcept;
  // The name stored under `number`, or null.
  const CString* Find(std::int32_t number) const noexcept;
  std::size_t size() const noexcept { return count_; }
  // Empties the map; its slots are kept for what is stored next.
  void Clear() noexcept;
  // Makes room for `count` numbers in all, so that storing them moves nothing.
  void Reserve(std::size_t count);

 private:
  // The slot that holds `number` or the empty one where it would go.
  std::size_t SlotOf(std::int32_t number) const noexcept;
  void Rehash(std::size_t slots);

  std::vector<std::int32_t> keys_;  // 0: an empty slot; the size is 0 or a power of two
  std::vector<CString> names_;      // by slot
  std::size_t count_ = 0;
};

}  // namespace zandrik
