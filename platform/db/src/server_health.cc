#include "server_health.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "socket_wait.h"

namespace qirra::db::detail {
namespace {

using Clock = std::chrono::steady_clock;

// A probe left unanswered this long is dropped and a new one started: the server may have
// closed the old one meanwhile (its authentication timeout) without a word that arrived.
constexpr std::chrono::seconds kProbeLifetime{30};

struct Probe {
  PGconn* connection = nullptr;
  PostgresPollingStatusType last = PGRES_POLLING_WRITING;  // what libpq waits for next
  Clock::time_point started;
};

struct Stalled {
  std::string server;
  Clock::time_point nextProbe;
  bool probing = false;  // a call is probing now; the others give up at once
  Probe probe;           // kept while unanswered
};

std::mutex mutex;
std::vector<Stalled> stalled;  // guarded by mutex
std::atomic<int> stalledCount{0};

Stalled* Find(const std::string& server) {
  auto it = std::find_if(stalled.begin(), stalled.end(),
                         [&](const Stalled& entry) { return entry.server == server; });
  return it != stalled.end() ? &*it : nullptr;
}

void Erase(const std::string& server) {
  std::erase_if(stalled, [&](const Stalled& entry) { return entry.server == server; });
  stalledCount.store(static_cast<int>(stalled.size()), std::memory_order_release);
}

Probe StartProbe(const std::string& server, const std::string& login) {
  std::vector<const char*> keywords{"dbname"};
  std::vector<const char*> values{server.c_str()};
  if (!login.empty()) {
    keywords.push_back("user");
    values.push_back(login.c_str());
  }
  keywords.push_back("fallback_application_name");
  values.push_back("qirra probe");
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  Probe probe;
  probe.connection = PQconnectStartParams(keywords.data(), values.data(), /*expand_dbname=*/1);
  probe.started = Clock::now();
  if (probe.connection == nullptr || PQstatus(probe.connection) == CONNECTION_BAD)
    probe.last = PGRES_POLLING_FAILED;
  return probe;
}

// Takes the probe on until `deadline`: true when it ended (connected or failed: the server
// answered, or refused at once), false when it still waits for the server.
bool Ended(Probe& probe, Clock::time_point deadline) {
  for (;;) {
    if (probe.last == PGRES_POLLING_OK || probe.last == PGRES_POLLING_FAILED) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    SocketState state = WaitSocket(PQsocket(probe.connection), probe.last == PGRES_POLLING_WRITING,
                                   static_cast<int>(left.count()));
    if (state == SocketState::kIdle || state == SocketState::kInterrupted) continue;
    probe.last = PQconnectPoll(probe.connection);
  }
}

}  // namespace

void NoteStalled(const std::string& server) {
  std::lock_guard lock(mutex);
  if (Find(server) != nullptr) return;
  stalled.push_back({server, Clock::now() + kProbeEvery, false, {}});
  stalledCount.store(static_cast<int>(stalled.size()), std::memory_order_release);
}

bool MayAsk(const std::string& server, const std::string& login) {
  if (stalledCount.load(std::memory_order_acquire) == 0) return true;
  Probe probe;
  auto now = Clock::now();
  {
    std::lock_guard lock(mutex);
    Stalled* entry = Find(server);
    if (entry == nullptr) return true;
    if (entry->probing || now < entry->nextProbe) return false;
    entry->probing = true;
    probe = std::exchange(entry->probe, Probe{});
  }
  if (probe.connection != nullptr && now - probe.started > kProbeLifetime) {
    PQfinish(probe.connection);
    probe = Probe{};
  }
  if (probe.connection == nullptr) probe = StartProbe(server, login);
  bool ended = Ended(probe, now + kProbeBound);

  std::lock_guard lock(mutex);
  Stalled* entry = Find(server);
  if (!ended && entry != nullptr) {
    entry->probe = probe;
    entry->probing = false;
    entry->nextProbe = Clock::now() + kProbeEvery;
    return false;
  }
  PQfinish(probe.connection);
  if (entry != nullptr) Erase(server);
  return true;
}

void ForgetStalled() {
  std::lock_guard lock(mutex);
  for (Stalled& entry : stalled) {
    // A probe under way is its caller's; it finds the entry gone and closes it.
    if (!entry.probing) PQfinish(entry.probe.connection);
  }
  stalled.clear();
  stalledCount.store(0, std::memory_order_release);
}

}  // namespace qirra::db::detail
