// Hands a list to the caller: the handle keeps the records, the caller gets a pointer to the
// first one, or null when there are none.
#pragma once

#include <vector>

#include "group_row.h"
#include "qirra/wk.h"

namespace qirra::wk {

template <typename Item>
int Publish(std::vector<Item>& kept, Item** list) {
  if (list != nullptr) *list = kept.empty() ? nullptr : kept.data();
  return static_cast<int>(kept.size());
}

inline int PublishGroups(const std::vector<GroupRow>& rows, std::vector<GroupInfo>& kept,
                         GroupInfo** list) {
  kept.assign(rows.size(), GroupInfo{});
  for (std::size_t i = 0; i < rows.size(); ++i) RecordFromRow(rows[i], &kept[i]);
  return Publish(kept, list);
}

}  // namespace qirra::wk
