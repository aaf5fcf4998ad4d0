#include "server_slots.h"

#include <map>
#include <mutex>

namespace qirra::db::detail {
namespace {

std::mutex slotsMutex;
std::map<std::string, int, std::less<>>& Slots() {
  static auto* slots = new std::map<std::string, int, std::less<>>;  // used during exit too
  return *slots;
}

}  // namespace

void NoteMaxConnections(const std::string& server, int maxConnections) {
  if (maxConnections <= 0) return;
  std::lock_guard lock(slotsMutex);
  Slots()[server] = maxConnections;
}

int KnownMaxConnections(const std::string& server) {
  std::lock_guard lock(slotsMutex);
  auto it = Slots().find(server);
  return it == Slots().end() ? 0 : it->second;
}

std::string NoFreeSlotsProblem(const std::string& server) {
  int known = KnownMaxConnections(server);
  // A process whose first connect was refused never read the limit.
  return "the server has no free connection slots (max_connections " +
         (known > 0 ? std::to_string(known) : std::string("reached")) + ")";
}

}  // namespace qirra::db::detail
