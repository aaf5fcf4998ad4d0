// The memo switch: QIRRA_NO_MEMO in the environment, read once per process when a memo first
// asks, turns memos of the platform off. A memo that is off keeps nothing: every call reads
// afresh what it would have given from memory. The answers are the same either way, only
// slower: the switch shows what each memo is worth and proves that none changes an answer.
//
//   QIRRA_NO_MEMO=1 or all          every memo off
//   QIRRA_NO_MEMO=name,name         only the memos named, from kMemoNames (spaces are ignored)
//   unset, empty or 0               every memo on
//
// A value that names no memo (a typo) turns every memo off, and the process's first question
// writes one line saying so to the standard error; MemoSwitchProblem() gives that line.
//
// The caches without a name (platform/README.md's table) hold no data read from a file or a
// database and have no switch.
//
// MemoOff is read once per process, so asking costs a load and a bit test; safe from many
// threads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "qirra/types.h"

namespace qirra {

enum class Memo : std::uint8_t {
  kSettings,    // the settings documents parsed (xelt load.cc)
  kRegistry,    // the data sources built from the registry's document (db registry.cc)
  kKind,        // per thread, the kind of the data source asked for last (db registry.cc)
  kColumns,     // per connection, the column names of each table (db backends)
  kSelections,  // per table handle, the first row of each selection (ado selection_memo.h)
  kGroups,      // per thread, the groups of each user (wk user_group_memo.h)
};

// Each memo's name in QIRRA_NO_MEMO, in the order of Memo.
inline constexpr std::array<std::string_view, 6> kMemoNames = {"settings", "registry",   "kind",
                                                               "columns",  "selections", "groups"};

// True when the process's QIRRA_NO_MEMO turns `memo` off.
QIRRA_AFX_API bool MemoOff(Memo memo) noexcept;

// The line that the process's QIRRA_NO_MEMO earned (it named no memo), else empty.
QIRRA_AFX_API std::string MemoSwitchProblem();

// What a value of QIRRA_NO_MEMO turns off: bit 1 << Memo for each memo off. A value that
// names no memo gives every bit and sets `*problem` to the line that says so.
QIRRA_AFX_API std::uint32_t MemosOffBy(std::string_view value, std::string* problem);

}  // namespace qirra
