// The index of the change signal's listeners: one listener for each data source and
// credentials, and never a listener of other credentials, with no copy of a password kept in
// the index itself.
#include "listener_index.h"

#include <gtest/gtest.h>

namespace qirra::db::detail {
namespace {

// Stands for a listener: keeps what it was made with, as a listener keeps its credentials.
struct Made {
  Made(DataSource s, Credentials c) : source(std::move(s)), with(std::move(c)) {}
  const Credentials& credentials() const { return with; }
  DataSource source;
  Credentials with;
};

DataSource Central(std::string conninfo = "host=db dbname=perm", bool readOnly = false) {
  DataSource source;
  source.driver = Driver::kPostgresql;
  source.conninfo = std::move(conninfo);
  source.readOnly = readOnly;
  return source;
}

TEST(ListenerIndexTest, OneListenerForEachSourceAndCredentials) {
  ListenerIndex<Made> index;
  const Credentials zandrik("zandrik", "first secret");
  std::shared_ptr<Made> first = index.For(Central(), zandrik);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->credentials().password(), "first secret");
  // The same again, from another copy of the same credentials.
  EXPECT_EQ(index.For(Central(), Credentials("zandrik", "first secret")), first);

  // A password changed while the process runs: a listener of its own; the first stays the
  // listener of the first password.
  std::shared_ptr<Made> changed = index.For(Central(), Credentials("zandrik", "second secret"));
  EXPECT_NE(changed, first);
  EXPECT_EQ(changed->credentials().password(), "second secret");
  EXPECT_EQ(index.For(Central(), zandrik), first);
  EXPECT_EQ(index.For(Central(), Credentials("zandrik", "second secret")), changed);

  // Anything else that differs is another listener: a prefix of the password, none at all,
  // another login, server or database, a read-only source.
  const struct {
    const char* label;
    DataSource source;
    Credentials credentials;
  } kOthers[] = {
      {"a prefix of the password", Central(), Credentials("zandrik", "first")},
      {"no password", Central(), Credentials("zandrik", "")},
      {"another login", Central(), Credentials("other", "first secret")},
      {"another database", Central("host=db dbname=other"), zandrik},
      {"read-only", Central("host=db dbname=perm", true), zandrik},
  };
  for (const auto& other : kOthers) {
    std::shared_ptr<Made> listener = index.For(other.source, other.credentials);
    EXPECT_NE(listener, first) << other.label;
    EXPECT_NE(listener, changed) << other.label;
    EXPECT_EQ(listener->credentials().password(), other.credentials.password()) << other.label;
    EXPECT_EQ(listener->credentials().login(), other.credentials.login()) << other.label;
    EXPECT_EQ(listener->source, other.source) << other.label;
  }
}

TEST(ListenerIndexTest, TheKeyHoldsNoPassword) {
  const Credentials one("zandrik", "first secret");
  const Credentials other("zandrik", "second secret");
  using Index = ListenerIndex<Made>;
  EXPECT_EQ(Index::KeyOf(Central(), one), Index::KeyOf(Central(), other));
  const auto& [conninfo, readOnly, login] = Index::KeyOf(Central(), one);
  for (const std::string& part : {conninfo, login})
    EXPECT_EQ(part.find("secret"), std::string::npos) << part;
  EXPECT_FALSE(readOnly);
}

}  // namespace
}  // namespace qirra::db::detail
