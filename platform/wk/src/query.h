// One use of a connection's cached prepared statement: rewound before use and again when the
// use ends, so no statement stays active (holding a read snapshot or a pending write) between
// operations. Null when the statement cannot be prepared (a missing table, say).
#pragma once

#include <cstdint>
#include <string_view>

#include "qirra/db.h"

namespace qirra::wk {

class Query {
 public:
  Query(db::Connection& connection, std::string_view sql) : statement_(connection.Prepare(sql)) {
    if (statement_ != nullptr) statement_->Reset();
  }
  ~Query() {
    if (statement_ != nullptr) statement_->Reset();
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  explicit operator bool() const { return statement_ != nullptr; }
  db::Statement* operator->() const { return statement_; }
  db::Statement& operator*() const { return *statement_; }

  // Steps a statement that returns no rows, or rows that are not needed, to its end.
  // Sets `*rows` to how many rows it gave; true when it ran to completion.
  bool Run(int* rows = nullptr) {
    int count = 0;
    db::Status status;
    while ((status = statement_->Step()) == db::Status::kRow) ++count;
    if (rows != nullptr) *rows = count;
    return status == db::Status::kDone;
  }

 private:
  db::Statement* statement_;
};

}  // namespace qirra::wk
