/*
 * Keeps one list of servers per thread, tagged with the scope it was made in. NoteUnanswered fills
 * the list and UnansweredInThisCall searches it; both compare the tag with the current scope, so a
 * list from an earlier scope counts as empty.
 */
#include "unanswered_servers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qirra/file_watch.h"
#include "qirra/thread_owned.h"

namespace qirra::db::detail {
namespace {

struct Unanswered {
  std::uint64_t scope = 0;  // the call that the servers belong to
  std::vector<std::string> servers;
};

}  // namespace

void NoteUnanswered(const std::string& server) {
  std::uint64_t scope = FileWatchScope::Current();
  if (scope == 0) return;
  Unanswered& unanswered = ThreadOwned<Unanswered>();
  // The first note in a new scope drops what an earlier one left behind.
  if (unanswered.scope != scope) {
    unanswered.scope = scope;
    unanswered.servers.clear();
  }
  if (std::find(unanswered.servers.begin(), unanswered.servers.end(), server) ==
      unanswered.servers.end())
    unanswered.servers.push_back(server);
}

bool UnansweredInThisCall(const std::string& server) noexcept {
  // A null record means that nothing was noted on this thread.
  const Unanswered* noted = ThreadOwnedIfMade<Unanswered>();
  if (noted == nullptr) return false;
  const Unanswered& unanswered = *noted;
  if (unanswered.scope == 0 || unanswered.scope != FileWatchScope::Current()) return false;
  return std::find(unanswered.servers.begin(), unanswered.servers.end(), server) !=
         unanswered.servers.end();
}

}  // namespace qirra::db::detail
