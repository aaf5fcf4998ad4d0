// The tests of a PostgreSQL data source's credentials: the data source `central`, whose
// password file is central.pw in the test's directory.
#pragma once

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
};

}  // namespace qirra::db::testing
