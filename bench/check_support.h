// What the check benchmarks share: a permission cache object owned for a scope, the keys as
// the texts that a host hands the library, and the test that every key answers as expected
// before anything is measured (a benchmark of the wrong answer measures nothing).
#pragma once

#include <cstdint>
#include <vector>

#include "data_sets.h"
#include "qirra/cstring.h"
#include "qirra/types.h"

class CZandrikObj;

namespace zandrik::bench {

class CachedCheckFloor;

// _FunPvCreate, then _FunPvInitObj for `userId`; _FunPvDelete when it goes.
class CacheObject {
 public:
  explicit CacheObject(AFX_LONG userId);
  ~CacheObject();
  CacheObject(const CacheObject&) = delete;
  CacheObject& operator=(const CacheObject&) = delete;

  CZandrikObj* get() const { return obj_; }
  int initResult() const { return initResult_; }

 private:
  CZandrikObj* obj_;
  int initResult_;
};

std::vector<CString> PluginNames(const std::vector<CheckKey>& keys);
std::vector<CString> MenuTexts(const std::vector<CheckKey>& keys);

// True when every key answers `expected`, through the cache object / the one-shot check.
bool CachedAnswers(CZandrikObj* obj, const std::vector<CheckKey>& keys, int expected);
bool OneShotAnswers(AFX_LONG userId, const std::vector<CheckKey>& keys, int expected);
bool FloorAnswers(CachedCheckFloor& floor, const std::vector<CheckKey>& keys, int expected);

// The heap allocations that one cached check makes itself, on average over a few hundred
// checks after a first round over the keys: the plug-in name that the host hands over is
// copied before counting starts, as the host's own work. -1 when this build cannot count.
double AllocationsPerCachedCheck(CZandrikObj* obj, const std::vector<CheckKey>& keys);

// The same for the floor's check, whose allocations are SQLite's own.
double AllocationsPerFloorCheck(CachedCheckFloor& floor, const std::vector<CheckKey>& keys);

}  // namespace zandrik::bench
