// The measured loop of cached checks that the SQLite and PostgreSQL benchmarks share.
#pragma once

#include <vector>

#include "data_sets.h"

class CZandrikObj;
namespace benchmark {
class State;
}

namespace zandrik::bench {

// The keys asked of `obj` in turn for as long as the benchmark runs, the plug-in names made
// before it. Ask CachedAnswers first: a benchmark of the wrong answer measures nothing.
void TimeCachedChecks(benchmark::State& state, CZandrikObj* obj, const std::vector<CheckKey>& keys);

}  // namespace zandrik::bench
