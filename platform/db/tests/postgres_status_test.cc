#include "postgres_status.h"

#include <gtest/gtest.h>

#include "db_fixture.h"

namespace qirra::db::detail {
namespace {

struct SqlstateCase {
  const char* sqlstate;
  bool connectionLost;
  Status status;
};

const SqlstateCase kCases[] = {
    {"23505", false, Status::kConstraint},  // unique_violation
    {"23502", false, Status::kConstraint},  // not_null_violation
    {"42P01", false, Status::kNoTable},     // undefined_table
    {"42703", false, Status::kNoTable},     // undefined_column
    {"3F000", false, Status::kNoTable},     // invalid_schema_name
    {"25006", false, Status::kReadOnly},    // read_only_sql_transaction
    {"55P03", false, Status::kBusy},        // lock_not_available
    {"57014", false, Status::kBusy},        // query_canceled (a statement timeout)
    {"40001", false, Status::kBusy},        // serialization_failure
    {"40P01", false, Status::kBusy},        // deadlock_detected
    {"57P01", false, Status::kBroken},      // admin_shutdown
    {"57P02", false, Status::kBroken},      // crash_shutdown
    {"57P03", false, Status::kBroken},      // cannot_connect_now
    {"08006", false, Status::kBroken},      // connection_failure
    {"08003", false, Status::kBroken},      // connection_does_not_exist
    {"28P01", false, Status::kCantOpen},    // invalid_password
    {"3D000", false, Status::kCantOpen},    // invalid_catalog_name
    {"53300", false, Status::kCantOpen},    // too_many_connections
    {"42601", false, Status::kError},       // syntax_error
    {"22021", false, Status::kError},       // character_not_in_repertoire
    {"XX000", false, Status::kError},       // internal_error
    {"42601", true, Status::kBroken},       // whatever it was, the connection is gone
    {"", false, Status::kBroken},           // libpq's own failure: no answer came
    {nullptr, false, Status::kBroken},
    {"2350", false, Status::kBroken},  // not an SQLSTATE: no server said it
};

TEST(StatusFromSqlstate, TranslatesByCodeThenByClass) {
  for (const SqlstateCase& c : kCases) {
    SCOPED_TRACE(c.sqlstate != nullptr ? c.sqlstate : "null");
    EXPECT_EQ(StatusFromSqlstate(c.sqlstate, c.connectionLost), c.status)
        << StatusName(StatusFromSqlstate(c.sqlstate, c.connectionLost));
  }
}

TEST(ConnectSqlstate, IsTheLastRefusalsCodeAndIsLeftOutOfWhatPeopleRead) {
  struct Case {
    const char* message;
    const char* sqlstate;
    const char* shown;
  };
  const Case cases[] = {
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  53300: sorry, too many "
       "clients already\nLOCATION:  InitProcess, proc.c:359\n",
       "53300",
       "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  sorry, too many clients "
       "already"},
      {"connection to server at \"a\" failed: FATAL:  28P01: password authentication failed\n"
       "connection to server at \"b\" failed: FATAL:  3D000: database \"x\" does not exist\n",
       "3D000",
       "connection to server at \"a\" failed: FATAL:  password authentication failed\n"
       "connection to server at \"b\" failed: FATAL:  database \"x\" does not exist"},
      {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n", "",
       "connection to server at \"127.0.0.1\", port 1 failed: Connection refused"},
      {"FATAL:  not a code: here", "", "FATAL:  not a code: here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ConnectSqlstate(c.message), c.sqlstate);
    EXPECT_EQ(WithoutVerboseFields(c.message), c.shown);
  }
  EXPECT_EQ(CauseFromSqlstate("53300", false), AfxDataFailure::kServerFull);
}

// The cause noted for a failure, where it says more than the status: a refused privilege is
// told apart from any other error, so that the tool can name the login as the cause.
TEST(CauseFromSqlstate, TellsARefusedPrivilegeApart) {
  const struct {
    const char* sqlstate;
    AfxDataFailure cause;
  } kCauses[] = {
      {"42501", AfxDataFailure::kNoPrivilege},  // insufficient_privilege
      {"42601", AfxDataFailure::kOther},        // syntax_error
      {"53100", AfxDataFailure::kDiskFull},     // disk_full
      {"28P01", AfxDataFailure::kCantOpen},     // invalid_password
  };
  for (const auto& c : kCauses) {
    SCOPED_TRACE(c.sqlstate);
    EXPECT_EQ(CauseFromSqlstate(c.sqlstate, false), c.cause);
  }
}

}  // namespace
}  // namespace qirra::db::detail
