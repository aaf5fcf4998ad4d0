// zandrik serve [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE]: the administrator's page
// and its JSON API (serve_api.h), on the configured data source, until Ctrl+C or SIGTERM.
#include <arpa/inet.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli_error.h"
#include "command.h"
#include "qirra/db.h"
#include "serve_api.h"
#include "serve_guard.h"
#include "serve_page.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

// A request's body is at most this long; a longer one is answered 413.
constexpr std::size_t kBodyLimit = 1 << 20;

struct ServeOptions {
  std::string listen = "127.0.0.1:0";
  std::string tlsCert;
  std::string tlsKey;
};

struct ListenAddress {
  std::string host;  // as httplib binds it
  int port = 0;      // 0: a free port
};

ListenAddress ParseListen(const std::string& typed) {
  const std::string fix = ": give ADDR:PORT, e.g. --listen 127.0.0.1:8080 (port 0 for a free one)";
  const std::size_t colon = typed.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw UsageError("--listen '" + Printable(typed) + "' has no ADDR:PORT" + fix);
  ListenAddress address;
  address.host = typed.substr(0, colon);
  if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']')
    address.host = address.host.substr(1, address.host.size() - 2);
  std::optional<std::int32_t> port = ParseWholeInt32(typed.substr(colon + 1));
  if (!port || *port < 0 || *port > 65535)
    throw UsageError("--listen '" + Printable(typed) + "': the port is a number from 0 to 65535" +
                     fix);
  address.port = *port;
  return address;
}

// 127.0.0.0/8 written as an address (not a name that merely begins so), ::1, or localhost.
bool IsLoopback(const std::string& host) {
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return (ntohl(address.s_addr) >> 24) == 127;
  return host == "localhost" || host == "::1";
}

// The address in a URL's authority: an IPv6 literal in brackets.
std::string Authority(const std::string& host, int port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

int RunServe(const ServeOptions& options) {
  ListenAddress address = ParseListen(options.listen);
  const bool tls = !options.tlsCert.empty() || !options.tlsKey.empty();
  if (tls && (options.tlsCert.empty() || options.tlsKey.empty()))
    throw UsageError("--tls-cert and --tls-key go together: give both files (PEM)");
  if (address.host == "0.0.0.0" || address.host == "::") {
    // Requests are checked against the address they were sent to, which must be known.
    throw UsageError("--listen " + Printable(options.listen) +
                     " listens on every address: give the one address that the page is to be "
                     "reached at, e.g. --listen 192.0.2.10:8443");
  }
  const bool loopback = IsLoopback(address.host);
  if (!loopback && !tls) {
    throw UsageError("--listen " + Printable(options.listen) +
                     " would make the page reachable from the network without encryption: give "
                     "--tls-cert FILE --tls-key FILE, or listen on 127.0.0.1 behind a reverse "
                     "proxy (README: zandrik serve)");
  }
  RequireSetup(SetupDepth::kComplete);

  // SIGINT and SIGTERM go to the thread that waits for them (every thread started from here
  // on inherits the mask), which stops the server.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::unique_ptr<httplib::Server> server;
  if (tls) {
    auto secure =
        std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
    if (!secure->is_valid()) {
      throw SetupError("the TLS certificate " + Printable(options.tlsCert) + " or key " +
                       Printable(options.tlsKey) +
                       " does not load: give PEM files that belong together");
    }
    server = std::move(secure);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  server->set_payload_max_length(kBodyLimit);
  int port = address.port;
  if (port == 0) {
    port = server->bind_to_any_port(address.host);
  } else if (!server->bind_to_port(address.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    throw SetupError("cannot listen on " + Printable(options.listen) +
                     ": the port is taken or the address is not this machine's; give another "
                     "--listen ADDR:PORT");
  }
  const std::string authority = Authority(address.host, port);
  std::vector<std::string> hosts{authority};
  if (loopback) {
    hosts.push_back("127.0.0.1:" + std::to_string(port));
    hosts.push_back("localhost:" + std::to_string(port));
  }
  ServeGuard guard(hosts, tls);
  guard.Install(*server);
  InstallApi(*server);
  InstallPage(*server, guard);

  if (!loopback) {
    PrintMessage("note: the page is reachable from the network at " + authority +
                 ", to whoever has its token");
  }
  std::printf("the page is at %s://%s/?token=%s\n(Ctrl+C stops the server)\n",
              tls ? "https" : "http", authority.c_str(), guard.token().c_str());
  std::fflush(stdout);

  std::thread waiter([&server, &stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->stop();
  });
  server->listen_after_bind();
  server->stop();
  pthread_kill(waiter.native_handle(), SIGTERM);  // wakes the waiter if the server ended itself
  waiter.join();
  server.reset();
  // Closes the pool's connections: SQLite checkpoints its log into the database file.
  qirra::db::DropIdleConnections();
  std::printf("stopped\n");
  return kExitDone;
}

}  // namespace

void AddServeCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<ServeOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"serve", "Serve the administrator's page and its JSON API on this machine",
       "Prints the page's address with a random token; every request needs it (the first one\n"
       "with ?token= gets a session cookie). Changes are POSTs with the page's anti-forgery\n"
       "value. Listens on 127.0.0.1 on a free port unless --listen says otherwise; another\n"
       "address needs --tls-cert and --tls-key. Ctrl+C or SIGTERM stops it. Exit status 2\n"
       "for a bad --listen, 3 when the setup does not work or the address cannot be used."},
      options, RunServe);
  command.add_option("--listen", options->listen, "the address and port to listen on")
      ->type_name("ADDR:PORT")
      ->capture_default_str();
  command.add_option("--tls-cert", options->tlsCert, "the server's certificate (PEM), for HTTPS")
      ->type_name("FILE");
  command.add_option("--tls-key", options->tlsKey, "the certificate's private key (PEM)")
      ->type_name("FILE");
}

}  // namespace zandrik::cli
