#include "postgres_status.h"

#include <string_view>

namespace qirra::db::detail {

Status StatusFromSqlstate(const char* sqlstate, bool connectionLost) noexcept {
  if (connectionLost) return Status::kBroken;
  std::string_view code = sqlstate != nullptr ? sqlstate : "";
  if (code.size() != 5) return Status::kBroken;  // no answer from the server at all
  std::string_view sqlClass = code.substr(0, 2);

  // Exact codes first: they refine their class.
  if (code == "42P01" || code == "42703" || code == "3F000") return Status::kNoTable;
  if (code == "25006") return Status::kReadOnly;                 // read_only_sql_transaction
  if (code == "55P03" || code == "57014") return Status::kBusy;  // lock or statement timeout
  // Shut down or restarting: this session is over even if libpq has not noticed yet.
  if (code == "57P01" || code == "57P02" || code == "57P03" || code == "57P05")
    return Status::kBroken;
  if (code == "3D000") return Status::kCantOpen;  // the database does not exist
  if (NoFreeSlots(code)) return Status::kCantOpen;

  if (sqlClass == "23") return Status::kConstraint;
  if (sqlClass == "40") return Status::kBusy;      // serialization failure, deadlock
  if (sqlClass == "08") return Status::kBroken;    // connection exception
  if (sqlClass == "28") return Status::kCantOpen;  // authorization refused
  return Status::kError;
}

AfxDataFailure CauseFromSqlstate(const char* sqlstate, bool connectionLost) noexcept {
  std::string_view code = sqlstate != nullptr ? sqlstate : "";
  if (code == "53100") return AfxDataFailure::kDiskFull;  // disk_full
  if (NoFreeSlots(code)) return AfxDataFailure::kServerFull;
  if (code == "XX001" || code == "XX002") return AfxDataFailure::kCorrupt;  // data, index
  if (code.starts_with("58")) return AfxDataFailure::kIoError;              // system error
  if (code == "42501") return AfxDataFailure::kNoPrivilege;  // insufficient_privilege
  switch (StatusFromSqlstate(sqlstate, connectionLost)) {
    case Status::kBroken:
      return AfxDataFailure::kServerGone;
    case Status::kReadOnly:
      return AfxDataFailure::kReadOnly;
    case Status::kBusy:
      return AfxDataFailure::kBusy;
    case Status::kCantOpen:
      return AfxDataFailure::kCantOpen;
    case Status::kNoTable:
      return AfxDataFailure::kNoTable;
    default:
      return AfxDataFailure::kOther;
  }
}

}  // namespace qirra::db::detail

namespace qirra::db::detail {
namespace {

constexpr std::string_view kSeverities[] = {"FATAL:  ", "ERROR:  ", "PANIC:  "};

// Whether `text` starts with an SQLSTATE and its colon ("53300: ").
bool StartsWithSqlstate(std::string_view text) noexcept {
  if (text.size() < 7 || text[5] != ':' || text[6] != ' ') return false;
  for (char c : text.substr(0, 5))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

std::string_view ConnectSqlstate(std::string_view verboseMessage) noexcept {
  std::string_view found;
  for (std::string_view severity : kSeverities) {
    for (std::size_t at = verboseMessage.find(severity); at != std::string_view::npos;
         at = verboseMessage.find(severity, at + 1)) {
      std::string_view rest = verboseMessage.substr(at + severity.size());
      if (StartsWithSqlstate(rest) && (found.empty() || rest.data() > found.data()))
        found = rest.substr(0, 5);
    }
  }
  return found;
}

std::string WithoutVerboseFields(std::string_view verboseMessage) {
  std::string shown;
  while (!verboseMessage.empty()) {
    std::size_t end = verboseMessage.find('\n');
    std::string_view line = verboseMessage.substr(0, end);
    verboseMessage.remove_prefix(end == std::string_view::npos ? verboseMessage.size() : end + 1);
    if (line.starts_with("LOCATION:  ")) continue;
    if (!shown.empty()) shown.push_back('\n');
    for (std::size_t i = 0; i < line.size(); ++i) {
      shown.push_back(line[i]);
      for (std::string_view severity : kSeverities) {
        if (line.substr(0, i + 1).ends_with(severity) && StartsWithSqlstate(line.substr(i + 1))) {
          i += 7;  // the SQLSTATE, its colon and the blank
          break;
        }
      }
    }
  }
  return shown;
}

}  // namespace qirra::db::detail
