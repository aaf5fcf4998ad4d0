// A build without the PostgreSQL backend: a PostgreSQL data source is still read from the
// registry, opens nothing and says why; SQLite is untouched.
#include <gtest/gtest.h>

#include "postgres_backend.h"
#include "qirra/db.h"
#include "temp_dir.h"

namespace {

TEST(PostgresAbsentTest, APostgresqlDataSourceOpensNothingAndSaysWhy) {
  qirra::db::DataSource source;
  source.name = "central";
  source.driver = qirra::db::Driver::kPostgresql;
  source.conninfo = "host=127.0.0.1 port=1 dbname=perm";
  source.login = "zandrik";
  qirra::db::Credentials credentials("zandrik", "secret");
  EXPECT_EQ(qirra::db::ConnectionProblem(source, credentials),
            qirra::db::detail::kNoPostgresBackend);
  EXPECT_FALSE(qirra::db::Acquire(source, credentials));

  zandrik::testing::TempDir dir;
  qirra::db::DataSource sqlite;
  sqlite.name = "perm";
  sqlite.path = dir.Write("perm.db", "");  // an empty file is an empty database
  EXPECT_EQ(qirra::db::ConnectionProblem(sqlite, qirra::db::Credentials()), "");
}

}  // namespace
