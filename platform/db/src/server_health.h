// Servers that ran out of time. After a connect or a command of the process waited the whole
// limit for a server (a stalled server: a hung machine, a suspended process, which keeps its
// connections open and answers nothing), every later call on that server (the same connection
// string) gives up at once instead of waiting again, and registration steps are skipped: a
// stalled server costs one wait, not one per call.
//
// A probe asks the server again, at most once per kProbeEvery: a connect without a password,
// made without blocking, that the call which makes it awaits for kProbeBound at most; a probe
// still unanswered is kept, and the next one goes on with it. Once the probe connects or ends
// (the server asked for a password, refused the login, or refused the connection at once as a
// stopped server does), the server is asked again by every call. A server that refuses at once
// is never held back here: that costs no wait.
//
// Process-wide, safe from any thread. Internal to qirra_db.
#pragma once

#include <chrono>
#include <string>

#include "qirra/db.h"

namespace qirra::db::detail {

inline constexpr std::chrono::milliseconds kProbeEvery = kStalledServerProbeEvery;
inline constexpr std::chrono::milliseconds kProbeBound{250};

// Notes that `server` (a data source's conninfo) gave no answer within the limit.
void NoteStalled(const std::string& server);

// True when calls may ask `server`: it never ran out of time, or a probe made now (when one is
// due) finds it answering. `login` is the user the probe names in its startup message.
bool MayAsk(const std::string& server, const std::string& login);

// Forgets every server noted, as if none had run out of time (ForgetStalledServers).
void ForgetStalled();

}  // namespace qirra::db::detail
