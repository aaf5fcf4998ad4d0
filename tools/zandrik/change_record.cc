/*
 * Writes, reads and trims the table wk_change_log. DeclareActor packs user, host and command into
 * one tab-separated text for the process, and ReadChanges takes it apart with SplitActor, so the
 * two must agree on the separator and the order of the parts. Summaries end in the RecordSummary
 * that takes a connection: the other overload opens one for it, RecordSummaryOrNote turns a
 * CliError from that into a note, and TrimChanges calls it inside its own transaction. Detail and
 * actor are bound in code page 936 and come back through ToTerminal.
 */
#include "change_record.h"

#include "login_privileges.h"
#include "qirra/data_failure.h"

#include <cctype>
#include <cstdio>

#include "admin_connection.h"
#include "cli_error.h"
#include "login_privileges.h"
#include "qirra/data_failure.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

// The actor's three parts, in code page 936, split by tabs (a tab in the command stays in it).
constexpr char kPartSeparator = '\t';

std::string InCodePage936(const std::string& utf8) {
  std::string cp936;
  if (TryFromTerminal(utf8, cp936)) return cp936;
  TryFromTerminal(Printable(utf8), cp936);  // '?' for what code page 936 cannot hold
  return cp936;
}

std::string Text(qirra::db::Statement& row, int column) {
  return row.ColumnIsNull(column) ? std::string() : ToTerminal(row.ColumnText(column));
}

// Cuts at the first two tabs only, so a later tab stays in the command. With fewer than two tabs
// the text is not in DeclareActor's form, and all of it becomes the command, with user and host
// left empty.
void SplitActor(const std::string& actor, ChangeEntry& entry) {
  std::size_t first = actor.find(kPartSeparator);
  std::size_t second =
      first == std::string::npos ? std::string::npos : actor.find(kPartSeparator, first + 1);
  if (second == std::string::npos) {
    entry.command = actor;
    return;
  }
  entry.osUser = actor.substr(0, first);
  entry.host = actor.substr(first + 1, second - first - 1);
  entry.command = actor.substr(second + 1);
}

constexpr char kInsertSummary[] = "INSERT INTO wk_change_log (change, detail) VALUES (?, ?)";

// A filter takes two parameters, a switch and a value: with the switch at 0 the test is true for
// every row, whatever the value.
constexpr char kSelect[] =
    "SELECT seq, changed_at, change, user_id, node_key, node_code, detail, login, application, "
    "client, actor FROM wk_change_log WHERE (? = 0 OR user_id = ?) AND (? = 0 OR node_key = ?) "
    "AND changed_at >= ? ORDER BY seq";

constexpr char kTrim[] = "DELETE FROM wk_change_log WHERE changed_at < ?";

// Also false when the text is too short, so callers may ask for digits past its end.
bool Digits(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

void DeclareActor(const std::vector<std::string>& arguments) {
  std::string command = "zandrik";
  // Starts at 1 because the fixed word "zandrik" stands for argv[0], however the tool was called.
  // Arguments are joined without quoting, so one that holds a blank reads like two.
  for (std::size_t i = 1; i < arguments.size(); ++i) command += " " + arguments[i];
  std::string actor = InCodePage936(os::UserName()) + kPartSeparator +
                      InCodePage936(os::HostName()) + kPartSeparator + InCodePage936(command);
  qirra::db::SetActor(std::move(actor), kChangeLogTable);
}

void RecordSummary(qirra::db::Connection& connection, const std::string& dsn, const char* change,
                   const std::string& detail) {
  qirra::db::Statement& insert =
      RequireStatement(connection, kInsertSummary, "write the record of changes");
  insert.BindText(1, change);
  insert.BindText(2, InCodePage936(detail));
  qirra::db::Status status = insert.Step();
  // The status is kept first, so that the statement is reset on failure too, before the exception
  // leaves.
  insert.Reset();
  if (status != qirra::db::Status::kDone) ThrowDataFailure(dsn, "write the record of changes");
}

void RecordSummary(const std::string& dsn, const char* change, const std::string& detail) {
  AdminConnection connection = RequireAdminConnection(dsn);
  RecordSummary(*connection, dsn, change, detail);
}

void RecordSummaryOrNote(const std::string& dsn, const char* change, const std::string& detail) {
  // Forgets an earlier failure, so that the kNoPrivilege test below answers for this attempt.
  AfxClearDataFailure();
  try {
    RecordSummary(dsn, change, detail);
  } catch (const CliError&) {
    // Puts out what the command has printed so far, so that the note on stderr follows it on a
    // shared terminal.
    std::fflush(stdout);
    // A login that lacks the privilege needs another data source, not init-db, so it gets advice
    // of its own.
    if (AfxLastDataFailure() == AfxDataFailure::kNoPrivilege) {
      PrintMessage("note: this change is not in the record of changes of data source " +
                   ShownName(dsn) + ", which this login (a host's) may not write: make such " +
                   "changes with the administrator's data source to record them, e.g. " +
                   AdministratorDsnOption(dsn));
      return;
    }
    PrintMessage("note: this change is not in the record of changes of data source " +
                 ShownName(dsn) + ": run 'zandrik init-db' to make the record");
  }
}

std::vector<ChangeEntry> ReadChanges(const std::string& dsn, const ChangeFilter& filter) {
  AdminConnection connection = RequireAdminConnection(dsn);
  qirra::db::Statement& select =
      RequireStatement(*connection, kSelect, "read the record of changes");
  // With user 7 and no key the switches are 1 and 0: the rows of user 7 pass, whatever their key.
  select.BindInt(1, filter.user ? 1 : 0);
  select.BindInt(2, filter.user.value_or(0));
  select.BindInt(3, filter.key ? 1 : 0);
  select.BindText(4, filter.key.value_or(""));
  select.BindText(5, filter.since);
  std::vector<ChangeEntry> entries;
  qirra::db::Status status;
  while ((status = select.Step()) == qirra::db::Status::kRow) {
    ChangeEntry& entry = entries.emplace_back();
    entry.seq = select.ColumnInt(0);
    entry.time = Text(select, 1);
    entry.change = Text(select, 2);
    // A null column leaves the field without a value, which keeps a summary apart from a change to
    // user 0.
    if (!select.ColumnIsNull(3)) entry.user = select.ColumnInt(3);
    entry.key = Text(select, 4);
    entry.code = Text(select, 5);
    entry.detail = Text(select, 6);
    entry.login = Text(select, 7);
    entry.application = Text(select, 8);
    entry.client = Text(select, 9);
    SplitActor(Text(select, 10), entry);
  }
  select.Reset();
  // The loop ends on any status but kRow; only kDone means that all rows were read, so a list cut
  // short by an error is not returned.
  if (status != qirra::db::Status::kDone) ThrowDataFailure(dsn, "read the record of changes");
  return entries;
}

std::int64_t TrimChanges(const std::string& dsn, const std::string& before) {
  AdminConnection connection = RequireAdminConnection(dsn);
  std::int64_t removed = 0;
  // Count, DELETE and summary share one write transaction, so that the number recorded belongs to
  // the rows removed and no trim stays without its entry.
  InWriteTransaction(connection, dsn, "trim the record of changes", [&] {
    qirra::db::Statement& count =
        RequireStatement(*connection, "SELECT count(*) FROM wk_change_log WHERE changed_at < ?",
                         "trim the record of changes");
    count.BindText(1, before);
    if (count.Step() != qirra::db::Status::kRow)
      ThrowDataFailure(dsn, "trim the record of changes");
    removed = count.ColumnInt(0);
    count.Reset();
    qirra::db::Statement& trim = RequireStatement(*connection, kTrim, "trim the record of changes");
    trim.BindText(1, before);
    qirra::db::Status status = trim.Step();
    trim.Reset();
    if (status != qirra::db::Status::kDone) ThrowDataFailure(dsn, "trim the record of changes");
    // Comes after the DELETE, which could otherwise remove this entry too when `before` lies in
    // the future.
    RecordSummary(*connection, dsn, "trimmed",
                  std::to_string(removed) + " entries before " + before + " removed");
    return true;
  });
  return removed;
}

// Checks the text by fixed positions and lays the typed parts over a zero time: "2027-01-31 18:00"
// gives "2027-01-31T18:00:00.000Z". Each further part is looked at only when the text is longer
// than the part before it, so seconds need minutes and a fraction needs seconds.
std::string NormalizeTime(const std::string& typed, const char* what) {
  std::string text = typed;
  // Dropped first, so that the length tests below see only date and time; the message still shows
  // the text as typed.
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.pop_back();
  // YYYY-MM-DD, then optionally [T ]HH:MM, :SS, .f to .fff
  bool ok = Digits(text, 0, 4) && text.size() >= 10 && text[4] == '-' && Digits(text, 5, 2) &&
            text[7] == '-' && Digits(text, 8, 2);
  std::string time = "00:00:00.000";
  if (ok && text.size() > 10) {
    ok = (text[10] == 'T' || text[10] == 't' || text[10] == ' ') && Digits(text, 11, 2) &&
         text.size() >= 16 && text[13] == ':' && Digits(text, 14, 2);
    if (ok) time.replace(0, 5, text.substr(11, 5));
    if (ok && text.size() > 16) {
      ok = text[16] == ':' && Digits(text, 17, 2);
      if (ok) time.replace(6, 2, text.substr(17, 2));
      if (ok && text.size() > 19) {
        // The text has at least 20 characters here, so the subtraction cannot wrap; exactly 20
        // means a point with no digits after it, which the next line refuses.
        std::size_t fraction = text.size() - 20;
        ok = text[19] == '.' && fraction >= 1 && fraction <= 3 && Digits(text, 20, fraction);
        // Overwrites from the left and leaves the other zeros: ".5" becomes ".500", not ".005".
        if (ok) time.replace(9, fraction, text.substr(20));
      }
    }
  }
  // The digit tests have passed by now, so std::stoi meets only digits and cannot throw.
  if (ok) {
    int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    int hour = std::stoi(time.substr(0, 2)), minute = std::stoi(time.substr(3, 2)),
        second = std::stoi(time.substr(6, 2));
    ok = month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 &&
         second <= 59;
  }
  if (!ok) {
    throw UsageError(std::string(what) + " '" + Printable(typed) +
                     "' is no time: give a UTC time as YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, e.g. " +
                     what + " 2027-01-31T18:00:00Z");
  }
  // All parts have a fixed width, so two results compared as text are in time order.
  return text.substr(0, 10) + "T" + time + "Z";
}

}  // namespace zandrik::cli
