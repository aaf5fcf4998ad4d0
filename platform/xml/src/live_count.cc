/*
 * Keeps one process-wide counter that rises and falls with the tokens' lifetimes.
 */
#include "live_count.h"

#include <atomic>

#include "qirra/xml.h"

namespace qirra::xml {
namespace {

// Relaxed operations suffice, since no other data is published through it.
std::atomic<int> live{0};

}  // namespace

LiveToken::LiveToken() noexcept { live.fetch_add(1, std::memory_order_relaxed); }

LiveToken::~LiveToken() { live.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace qirra::xml

int xmlLiveObjectCount() { return qirra::xml::live.load(std::memory_order_relaxed); }
