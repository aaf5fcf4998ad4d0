// PostgreSQL failures as Status: the one place where SQLSTATE codes are translated. Internal
// to qirra_db.
#pragma once

#include <string>
#include <string_view>

#include "qirra/data_failure.h"
#include "qirra/db.h"

namespace qirra::db::detail {

// `sqlstate` is the five-character SQLSTATE of a failed command (null or empty when libpq
// gave none, as when the connection was lost before an answer came); `connectionLost` tells
// that libpq reports the connection as bad, which makes any failure kBroken.
Status StatusFromSqlstate(const char* sqlstate, bool connectionLost) noexcept;

// The cause of the same failure for people (qirra/data_failure.h).
AfxDataFailure CauseFromSqlstate(const char* sqlstate, bool connectionLost) noexcept;

// The SQLSTATE of the server's refusal in libpq's message of a failed connect, made with
// verbose errors ("FATAL:  53300: sorry, too many clients already"); empty when the message
// holds none (the server was not reached). The last one counts: libpq tries hosts and SSL
// modes in turn.
std::string_view ConnectSqlstate(std::string_view verboseMessage) noexcept;

// The same message as people read it: without the SQLSTATE after each severity and without
// the lines that only verbose errors add (the server's source location); its lines joined by
// newlines, without a last one.
std::string WithoutVerboseFields(std::string_view verboseMessage);

// The server refused the login: a wrong password or a role that may not log in (28P01, 28000).
inline bool LoginRefused(std::string_view sqlstate) noexcept {
  return sqlstate == "28P01" || sqlstate == "28000";
}

// The server refused a connect because every connection slot is taken.
inline constexpr std::string_view kNoFreeSlotsSqlstate = "53300";
inline bool NoFreeSlots(std::string_view sqlstate) noexcept {
  return sqlstate == kNoFreeSlotsSqlstate;
}

}  // namespace qirra::db::detail
