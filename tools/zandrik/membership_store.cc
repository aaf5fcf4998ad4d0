#include "membership_store.h"

#include "admin_connection.h"

namespace zandrik::cli {

namespace {

constexpr char kReadMemberships[] =
    "SELECT m.user_id, m.group_id, g.workflow_id, g.name FROM wk_memberships m "
    "JOIN wk_groups g ON g.id = m.group_id";
constexpr char kReadKeys[] = "SELECT id, workflow_id FROM wk_groups ORDER BY id";
constexpr char kAdd[] =
    "INSERT INTO wk_memberships (user_id, group_id) VALUES (?, ?) ON CONFLICT DO NOTHING";
constexpr char kRemove[] = "DELETE FROM wk_memberships WHERE user_id = ? AND group_id = ?";

const char kReading[] = "read the memberships";
// Rows of one INSERT: 512 parameters, well below every backend's limit.
constexpr std::size_t kBatch = 256;
const char kWriting[] = "write the memberships";

void ChangeOne(qirra::db::Connection& connection, const std::string& dsn, const char* sql,
               const MembershipPair& membership) {
  qirra::db::Statement& statement = RequireStatement(connection, sql, kWriting);
  statement.BindInt(1, membership.first);
  statement.BindInt(2, membership.second);
  qirra::db::Status status = statement.Step();
  statement.Reset();
  if (status != qirra::db::Status::kDone) ThrowDataFailure(dsn, kWriting);
}

}  // namespace

std::vector<HeldMembership> ReadMemberships(qirra::db::Connection& connection,
                                            const std::string& dsn) {
  qirra::db::Statement& select = RequireStatement(connection, kReadMemberships, kReading);
  std::vector<HeldMembership> held;
  qirra::db::Status status;
  while ((status = select.Step()) == qirra::db::Status::kRow) {
    held.push_back({select.ColumnInt(0), select.ColumnInt(1), std::string(select.ColumnText(2)),
                    std::string(select.ColumnText(3))});
  }
  select.Reset();
  if (status != qirra::db::Status::kDone) ThrowDataFailure(dsn, kReading);
  return held;
}

std::map<std::string, std::int64_t> GroupsByKey(qirra::db::Connection& connection,
                                                const std::string& dsn) {
  qirra::db::Statement& select = RequireStatement(connection, kReadKeys, kReading);
  std::map<std::string, std::int64_t> groups;
  qirra::db::Status status;
  while ((status = select.Step()) == qirra::db::Status::kRow)
    groups.emplace(std::string(select.ColumnText(1)), select.ColumnInt(0));  // the first stays
  select.Reset();
  if (status != qirra::db::Status::kDone) ThrowDataFailure(dsn, kReading);
  return groups;
}

void AddMemberships(qirra::db::Connection& connection, const std::string& dsn,
                    const std::vector<MembershipPair>& memberships) {
  static const std::string batch = [] {
    std::string sql = "INSERT INTO wk_memberships (user_id, group_id) VALUES (?, ?)";
    for (std::size_t i = 1; i < kBatch; ++i) sql += ", (?, ?)";
    return sql + " ON CONFLICT DO NOTHING";
  }();
  std::size_t at = 0;
  for (; at + kBatch <= memberships.size(); at += kBatch) {
    qirra::db::Statement& statement = RequireStatement(connection, batch.c_str(), kWriting);
    for (std::size_t i = 0; i < kBatch; ++i) {
      statement.BindInt(static_cast<int>(2 * i + 1), memberships[at + i].first);
      statement.BindInt(static_cast<int>(2 * i + 2), memberships[at + i].second);
    }
    qirra::db::Status status = statement.Step();
    statement.Reset();
    if (status != qirra::db::Status::kDone) ThrowDataFailure(dsn, kWriting);
  }
  for (; at < memberships.size(); ++at) ChangeOne(connection, dsn, kAdd, memberships[at]);
}

void RemoveMembership(qirra::db::Connection& connection, const std::string& dsn,
                      const MembershipPair& membership) {
  ChangeOne(connection, dsn, kRemove, membership);
}

}  // namespace zandrik::cli
