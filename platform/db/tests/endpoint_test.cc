// Which sessions stay on this machine, from what the client library reported of them.
#include <gtest/gtest.h>

#include "qirra/db.h"

namespace qirra::db {
namespace {

struct Case {
  const char* host;
  const char* address;
  bool local;
};

TEST(EndpointTest, OnlySocketsLoopbackAndLocalhostAreOnThisMachine) {
  const Case cases[] = {
      {"", "", true},                                  // libpq's default: the local socket
      {"/var/run/postgresql", "", true},               // a socket's folder
      {"@pg", "", true},                               // Linux's abstract namespace
      {"C:\\pgsocket", "", true},                      // a socket's folder on Windows
      {"localhost", "", true},                         //
      {"LocalHost", "127.0.0.1", true},                //
      {"localhost", "::1", true},                      //
      {"127.0.0.1", "127.0.0.1", true},                //
      {"127.12.0.9", "", true},                        // all of 127.0.0.0/8
      {"db.example.com", "127.0.0.1", true},           // a tunnel: the address reached counts
      {"::ffff:127.0.0.1", "::ffff:127.0.0.1", true},  //
      {"db.example.com", "", false},                   //
      {"db.example.com", "10.1.2.3", false},           //
      {"localhost", "192.168.1.5", false},             // a name that resolves elsewhere
      {"10.0.0.5", "10.0.0.5", false},                 //
      {"128.0.0.1", "", false},                        //
      {"127.0.0", "", false},                          // not an address
      {"127.0.0.1.example.com", "", false},            // a name, not an address
      {"::2", "::2", false},                           //
  };
  for (const Case& c : cases) {
    Endpoint endpoint;
    endpoint.host = c.host;
    endpoint.address = c.address;
    EXPECT_EQ(OnThisMachine(endpoint), c.local) << c.host << " at " << c.address;
  }
}

}  // namespace
}  // namespace qirra::db
