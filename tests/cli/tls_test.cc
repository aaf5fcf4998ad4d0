// PostgreSQL over TLS with the server's certificate verified (sslmode=verify-full), on the
// test server that scripts/test starts with TLS (scripts/pg-server start --tls): setup,
// register, grant and check through it, doctor telling an encrypted connection from one that
// is not, and a certificate that the named authority did not sign refused with its cause. The
// cases skip when the server has no TLS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "test_backend.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#endif

namespace zandrik::testing {
namespace {

using qirra::db::testing::Backend;
using qirra::db::testing::BackendStore;
using qirra::db::testing::PgServer;

// The warnings of doctor --json's object that are about encryption (others, such as the test
// login's privileges, are not these tests' business).
std::vector<nlohmann::json> EncryptionWarnings(const nlohmann::json& found) {
  std::vector<nlohmann::json> about;
  for (const nlohmann::json& warning : found["warnings"])
    if (warning["cause"].get<std::string>().find("encryption") != std::string::npos)
      about.push_back(warning);
  return about;
}

#if !defined(_WIN32)
// A TCP relay that listens on an address of this machine that is not a loopback one and passes
// each connection on to 127.0.0.1:`target`: a session through it reaches the server at an
// address that counts as another machine's, as a server on the network would be reached.
class Relay {
 public:
  explicit Relay(int target) : target_(target) {
    address_ = NonLoopbackAddress();
    if (address_.empty()) return;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, address_.c_str(), &at.sin_addr);
    socklen_t size = sizeof at;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      address_.clear();
      return;
    }
    port_ = ntohs(at.sin_port);
    threads_.emplace_back([this] { Accept(); });
  }
  ~Relay() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
    if (listener_ >= 0) ::close(listener_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  bool ok() const { return port_ != 0; }
  const std::string& address() const { return address_; }
  int port() const { return port_; }

 private:
  static std::string NonLoopbackAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
      if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) found = text;
    }
    ::freeifaddrs(list);
    return found;
  }

  void Accept() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      int near = ::accept(listener_, nullptr, nullptr);
      if (near < 0) continue;
      int far = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in server{};
      server.sin_family = AF_INET;
      server.sin_port = htons(static_cast<std::uint16_t>(target_));
      server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (far < 0 || ::connect(far, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        ::close(near);
        if (far >= 0) ::close(far);
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      pumps_.emplace_back([this, near, far] { Pump(near, far); });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& pump : pumps_) pump.join();
  }

  // Passes bytes both ways until either end closes or the relay stops.
  void Pump(int a, int b) {
    char buffer[16384];
    while (!stop_) {
      pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(ends, 2, 50) <= 0) continue;
      bool done = false;
      for (int i = 0; i < 2 && !done; ++i) {
        if (ends[i].revents == 0) continue;
        ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
          done = true;
          break;
        }
        for (ssize_t sent = 0; sent < got && !done;) {
          ssize_t put =
              ::write(ends[1 - i].fd, buffer + sent, static_cast<std::size_t>(got - sent));
          if (put <= 0) done = true;
          sent += put;
        }
      }
      if (done) break;
    }
    ::close(a);
    ::close(b);
  }

  int target_;
  std::string address_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::thread> pumps_;
  std::vector<std::thread> threads_;
};
#endif

class TlsTest : public CliTest {
 protected:
  void SetUp() override {
    std::optional<PgServer> server = qirra::db::testing::PgServerFromEnvironment();
    const char* tls = std::getenv("ZANDRIK_TEST_PG_TLS_CONNINFO");
    const char* other = std::getenv("ZANDRIK_TEST_PG_OTHER_CA");
    if (!server || tls == nullptr || other == nullptr)
      GTEST_SKIP() << "no PostgreSQL server with TLS for the tests: ZANDRIK_TEST_PG_TLS_CONNINFO "
                      "and ZANDRIK_TEST_PG_OTHER_CA are unset (scripts/pg-server start --tls)";
    server->conninfo = tls;
    otherAuthority_ = other;
    store_ = std::make_unique<BackendStore>(*server, dir().path());
    ASSERT_EQ(store_->problem(), "");
  }

  // A data source [perm] on the store with `conninfo`, written by hand.
  void WriteSource(const std::string& conninfo) const {
    dir().Write("datasources.ini", "[perm]\ndriver = postgresql\nconninfo = " + conninfo +
                                       "\nlogin = " + store_->login() +
                                       "\npassword_file = " + store_->passwordFile() + "\n");
  }

  std::unique_ptr<BackendStore> store_;
  std::string otherAuthority_;
};

TEST_F(TlsTest, AVerifiedConnectionCarriesTheWholePathAndDoctorSaysItIsEncrypted) {
  ASSERT_EQ(Zandrik({"setup", "--postgresql", store_->conninfo(), "--login", store_->login(),
                     "--password-file", store_->passwordFile()})
                .status,
            0);
  RunResult registered = Zandrik({"register", "--app-dir", ExampleAppDir()});
  ASSERT_EQ(registered.status, 0) << registered.err;
  ASSERT_EQ(Zandrik({"grant", "7", "1300001"}).status, 0);
  EXPECT_EQ(Zandrik({"check", "7", "chart", "1"}).out, "allowed\n");
  EXPECT_EQ(Zandrik({"check", "7", "CHART", "2"}).out, "refused\n");

  RunResult doctor = Zandrik({"doctor"});
  ASSERT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("\nconnection:    TLS (TLSv1."), std::string::npos) << doctor.out;
  EXPECT_EQ(doctor.err.find("encryption"), std::string::npos) << doctor.err;
  RunResult json = Zandrik({"doctor", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json found = nlohmann::json::parse(json.out);
  EXPECT_EQ(found["database"]["host"], "localhost");
  EXPECT_EQ(found["database"]["encrypted"], true);
  EXPECT_TRUE(found["database"]["tls"]["protocol"].get<std::string>().starts_with("TLSv1."));
  EXPECT_NE(found["database"]["tls"]["cipher"].get<std::string>(), "");
  EXPECT_TRUE(EncryptionWarnings(found).empty()) << json.out;
}

TEST_F(TlsTest, ACertificateThatTheNamedAuthorityDidNotSignIsRefusedWithItsCause) {
  ASSERT_EQ(Zandrik({"setup", "--postgresql", store_->conninfo(), "--login", store_->login(),
                     "--password-file", store_->passwordFile()})
                .status,
            0);
  // The later sslrootcert of a connection string wins.
  WriteSource(store_->conninfo() + " sslrootcert=" + otherAuthority_);
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 3);
  EXPECT_TRUE(OneMessage(doctor,
                         "data source [perm] cannot be reached: the server's certificate could "
                         "not be verified (certificate verification failed)"));
  EXPECT_NE(doctor.err.find("; give sslrootcert in its conninfo in "), std::string::npos)
      << doctor.err;
  RunResult json = Zandrik({"doctor", "--json"});
  EXPECT_EQ(json.status, 3);
  const nlohmann::json found = nlohmann::json::parse(json.out);
  EXPECT_EQ(found["database"]["answers"], false);
  EXPECT_EQ(found["database"]["encrypted"], nullptr);
}

// The test server in the clear on 127.0.0.1: doctor says so, and no warning, as the
// connection does not leave the machine.
TEST_F(TlsTest, AnUnencryptedConnectionOnThisMachineIsToldWithoutAWarning) {
  BackendStore plain(Backend::kPostgresql, dir().path());
  ASSERT_EQ(plain.problem(), "");
  ASSERT_EQ(Zandrik({"setup", "--postgresql", plain.conninfo(), "--login", plain.login(),
                     "--password-file", plain.passwordFile()})
                .status,
            0);
  RunResult doctor = Zandrik({"doctor"});
  ASSERT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("\nconnection:    not encrypted\n"), std::string::npos) << doctor.out;
  EXPECT_EQ(doctor.err.find("encryption"), std::string::npos) << doctor.err;
  RunResult json = Zandrik({"doctor", "--json"});
  const nlohmann::json found = nlohmann::json::parse(json.out);
  EXPECT_EQ(found["database"]["encrypted"], false);
  EXPECT_EQ(found["database"]["tls"], nullptr);
  EXPECT_TRUE(EncryptionWarnings(found).empty()) << json.out;
}

#if !defined(_WIN32)
// The test server in the clear, reached at an address of this machine that is not a loopback
// one: doctor warns, in a line of its own, and still answers that the setup works.
TEST_F(TlsTest, AnUnencryptedConnectionToAnotherMachineIsWarnedOf) {
  BackendStore plain(Backend::kPostgresql, dir().path());
  ASSERT_EQ(plain.problem(), "");
  Relay relay(std::stoi(ConninfoValue(plain.conninfo(), "port")));
  if (!relay.ok()) GTEST_SKIP() << "this machine has no address but loopback ones";
  // The later host and port of a connection string win.
  const std::string conninfo =
      plain.conninfo() + " host=" + relay.address() + " port=" + std::to_string(relay.port());
  ASSERT_EQ(Zandrik({"setup", "--postgresql", conninfo, "--login", plain.login(), "--password-file",
                     plain.passwordFile()})
                .status,
            0);
  RunResult doctor = Zandrik({"doctor"});
  ASSERT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("\nconnection:    not encrypted\n"), std::string::npos) << doctor.out;
  const std::string line = "zandrik: warning: data source [perm] reaches host " + relay.address() +
                           " without encryption: ";
  std::size_t lines = 0;
  for (const std::string& text : Lines(doctor.err)) {
    if (text.find("encryption") == std::string::npos) continue;
    ++lines;
    EXPECT_TRUE(text.starts_with(line)) << text;
    EXPECT_NE(text.find("add sslmode=verify-full sslrootcert=FILE"), std::string::npos) << text;
  }
  EXPECT_EQ(lines, 1u) << doctor.err;
  RunResult json = Zandrik({"doctor", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json found = nlohmann::json::parse(json.out);
  EXPECT_EQ(found["ok"], true);
  EXPECT_EQ(found["database"]["encrypted"], false);
  std::vector<nlohmann::json> warnings = EncryptionWarnings(found);
  ASSERT_EQ(warnings.size(), 1u) << json.out;
  EXPECT_TRUE(warnings[0]["cause"].get<std::string>().starts_with(
      "data source [perm] reaches host " + relay.address() + " without encryption"));
}
#endif

}  // namespace
}  // namespace zandrik::testing
