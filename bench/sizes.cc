/*
 * Holds the run's sizes in one global, MeasuredSizes() until SetCurrentSizes replaces them.
 */
#include "sizes.h"

namespace zandrik::bench {
namespace {

Sizes g_sizes = MeasuredSizes();

}  // namespace

const Sizes& CurrentSizes() { return g_sizes; }
void SetCurrentSizes(const Sizes& sizes) { g_sizes = sizes; }

}  // namespace zandrik::bench
