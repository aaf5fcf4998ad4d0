/*
 * Prepares keys for the library's calls, confirms their answers and averages the allocations of a
 * check. The averaging functions open a fresh probe around each single check, so the loop's own
 * work stays out of the sum, and they hold one probe at a time because the counters are
 * process-wide.
 */
#include "check_support.h"

#include <utility>

#include "alloc_counter.h"
#include "sqlite_floor.h"
#include "zandrik.h"

namespace zandrik::bench {

// `obj_` is declared before `initResult_`, so the object exists when it is initialised; swapping
// the members would pass an unset pointer. The result is kept for the caller to test and is not
// checked here.
CacheObject::CacheObject(AFX_LONG userId)
    : obj_(_FunPvCreate()), initResult_(_FunPvInitObj(obj_, userId)) {}

CacheObject::~CacheObject() { _FunPvDelete(obj_); }

std::vector<CString> PluginNames(const std::vector<CheckKey>& keys) {
  std::vector<CString> names;
  names.reserve(keys.size());
  for (const CheckKey& key : keys) names.emplace_back(key.plugin);
  return names;
}

std::vector<CString> MenuTexts(const std::vector<CheckKey>& keys) {
  std::vector<CString> menus;
  menus.reserve(keys.size());
  for (const CheckKey& key : keys) menus.emplace_back(key.menuText);
  return menus;
}

bool CachedAnswers(CZandrikObj* obj, const std::vector<CheckKey>& keys, int expected) {
  for (const CheckKey& key : keys)
    if (_FunPvIsFunExist(obj, CString(key.plugin), key.menu) != expected) return false;
  // No keys counts as failure, so an empty data set cannot pass for a confirmed one.
  return !keys.empty();
}

bool FloorAnswers(CachedCheckFloor& floor, const std::vector<CheckKey>& keys, int expected) {
  for (const CheckKey& key : keys)
    if (floor.Check(key.plugin, key.menu) != expected) return false;
  return !keys.empty();
}

bool OneShotAnswers(AFX_LONG userId, const std::vector<CheckKey>& keys, int expected) {
  for (const CheckKey& key : keys)
    if (_ZandrikFunIsExist(userId, CString(key.plugin), CString(key.menuText)) != expected)
      return false;
  return !keys.empty();
}

double AllocationsPerCachedCheck(CZandrikObj* obj, const std::vector<CheckKey>& keys) {
  if (!AllocationCountingAvailable() || keys.empty()) return -1;
  constexpr int kChecks = 512;
  std::vector<CString> names = PluginNames(keys);
  // A first round may prepare a statement once, for the columns that checks read.
  for (std::size_t i = 0; i < keys.size(); ++i) _FunPvIsFunExist(obj, names[i], keys[i].menu);
  std::int64_t allocations = 0;
  for (int k = 0; k < kChecks; ++k) {
    // Fewer than 512 keys are repeated in turn; of more, only the first 512 are asked.
    std::size_t i = static_cast<std::size_t>(k) % keys.size();
    CString argument = names[i];
    AllocationProbe probe;
    _FunPvIsFunExist(obj, std::move(argument), keys[i].menu);
    allocations += probe.Stop().allocations;
  }
  return static_cast<double>(allocations) / kChecks;
}

double AllocationsPerFloorCheck(CachedCheckFloor& floor, const std::vector<CheckKey>& keys) {
  if (!AllocationCountingAvailable() || keys.empty()) return -1;
  constexpr int kChecks = 512;
  std::int64_t allocations = 0;
  // No first round here: whatever the first check allocates is part of the average.
  for (int k = 0; k < kChecks; ++k) {
    const CheckKey& key = keys[static_cast<std::size_t>(k) % keys.size()];
    AllocationProbe probe;
    floor.Check(key.plugin, key.menu);
    allocations += probe.Stop().allocations;
  }
  return static_cast<double>(allocations) / kChecks;
}

}  // namespace zandrik::bench
