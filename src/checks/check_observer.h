// What the one-shot check sees on its way to a verdict, for a reader that wants to tell why
// (the tool's explain). The check calls these in the order of its steps; an observer keeps
// nothing of the check's and changes nothing in it, so the verdict is the same with or without
// one. Texts are code page 936 bytes and valid only during the call.
#pragma once

#include <cstdint>
#include <string_view>

#include "bindings/directory_calls.h"
#include "qirra/cstring.h"
#include "qirra/wk.h"

namespace zandrik {

class CheckObserver {
 public:
  // Why a check refused before it reached the user's groups, in the order of the tests.
  enum class Refusal {
    kUserId,          // not above 0
    kPluginName,      // empty
    kMenuId,          // empty
    kDataSourceName,  // empty
    kTableNotOpen,    // the permission table does not open
    kNoRow,           // no row for the function
  };

  virtual ~CheckObserver() = default;

  // The data source does not enforce permissions: the check allows at once.
  virtual void PermissionsOff() {}
  // The check refuses here; nothing follows.
  virtual void Refused(Refusal /*why*/) {}
  // The row filter with which the function's row is selected.
  virtual void RowFilter(std::string_view /*filter*/) {}
  // The row's WORKFLOWID text and its decimal value, which a group must carry.
  virtual void Row(std::string_view /*workflowId*/, std::int32_t /*wanted*/) {}
  // The user's function tree groups, in list order, before any is compared.
  virtual void Groups(GroupList /*groups*/) {}
  // One group compared, with its workflowId's decimal value; the scan ends at the first match.
  virtual void Compared(const GroupInfo& /*group*/, std::int32_t /*value*/, bool /*matches*/) {}
};

}  // namespace zandrik
