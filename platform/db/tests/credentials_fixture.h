// The tests of a PostgreSQL data source's credentials: the data source `central`, whose
// password file is central.pw in the test's directory.
#pragma once

#include <optional>
#include <string>

#include "db_fixture.h"

namespace qirra::db::testing {

class CredentialsTest : public DbTest {
 protected:
  DataSource Central() {
    WriteRegistry(
        "[central]\ndriver=postgresql\nconninfo=dbname=perm\nlogin=zandrik\n"
        "password_file=central.pw\n");
    return FindDataSource("central").value();
  }

  // The password file of `central`, holding "s3cret", is refused with a problem text that
  // holds `problem`, or read when `problem` is empty.
  static void ExpectVerdict(const DataSource& central, const char* problem) {
    std::optional<Credentials> credentials = CredentialsFor(central);
    std::string said = PasswordFileProblem(central);
    EXPECT_EQ(credentials.has_value(), *problem == '\0') << said;
    EXPECT_NE(said.find(problem), std::string::npos) << said;
    if (credentials) {
      EXPECT_EQ(credentials->password(), "s3cret");
    }
  }
};

}  // namespace qirra::db::testing
