/*
 * Decides for each request whether a route may run. Install hooks Check in front of the routes;
 * Check tests the address first, then a token in the query, then the session or bearer token, and
 * for a change also the anti-forgery value and the body's type. A refusal or a new session ends
 * the request there, and anything else goes on to its route. Sessions live in memory behind a
 * mutex, so a restart ends them.
 */
#include "serve_guard.h"

#include <sys/random.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "cli_error.h"
#include "json_output.h"

namespace zandrik::cli {

namespace {

constexpr char kCookieName[] = "zandrik_session";
constexpr char kCsrfHeader[] = "X-Zandrik-CSRF";

// The value of cookie `name` in the request's Cookie headers; empty when there is none.
std::string CookieValue(const httplib::Request& request, const std::string& name) {
  const std::size_t count = request.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string header = request.get_header_value("Cookie", i);
    std::size_t at = 0;
    while (at < header.size()) {
      std::size_t end = header.find(';', at);
      if (end == std::string::npos) end = header.size();
      std::string pair = header.substr(at, end - at);
      const std::size_t first = pair.find_first_not_of(' ');
      pair = first == std::string::npos ? std::string() : pair.substr(first);
      // The character after the name must be '=', so a cookie called zandrik_session2 does not
      // match. The size test comes first and keeps that index inside the pair.
      if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
          pair[name.size()] == '=')
        return pair.substr(name.size() + 1);
      at = end + 1;
    }
  }
  return "";
}

bool IsChange(const httplib::Request& request) {
  return request.method != "GET" && request.method != "HEAD";
}

}  // namespace

std::string RandomHex(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until all are there. In hex, 32 bytes become 64 characters; the byte 0xa7 becomes "a7".
  while (got < count) {
    ssize_t n = getrandom(bytes.data() + got, count - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw SetupError("the system's random source gives no bytes: cannot make a token");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Collects the differing bits of all positions and does not stop at the first one, so the time
  // taken does not tell where the strings part.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

void JsonError(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(JsonLine({{"error", message}}), "application/json");
}

ServeGuard::ServeGuard(std::vector<std::string> hosts, bool tls)
    : hosts_(std::move(hosts)), tls_(tls), token_(RandomHex(32)) {}

bool ServeGuard::HostAllowed(const httplib::Request& request) const {
  const std::string host = request.get_header_value("Host");
  bool known = false;
  for (const std::string& allowed : hosts_) known = known || host == allowed;
  if (!known) return false;
  if (!request.has_header("Origin")) return true;
  const std::string origin = request.get_header_value("Origin");
  return origin == std::string(tls_ ? "https://" : "http://") + host;
}

ServeGuard::Access ServeGuard::AccessOf(const httplib::Request& request, std::string* csrf) const {
  const std::string authorization = request.get_header_value("Authorization");
  // A bearer header settles the matter alone: a wrong token gives kNone even when a valid cookie
  // comes with it. `csrf` is then left as it was, which is why CsrfOf gives an empty string.
  if (authorization.rfind("Bearer ", 0) == 0)
    return SameSecret(authorization.substr(7), token_) ? Access::kBearer : Access::kNone;
  const std::string cookie = CookieValue(request, kCookieName);
  if (cookie.empty()) return Access::kNone;
  std::lock_guard<std::mutex> lock(mutex_);
  Access access = Access::kNone;
  for (const Session& session : sessions_) {
    if (SameSecret(cookie, session.id)) {
      access = Access::kSession;
      if (csrf) *csrf = session.csrf;
    }
  }
  return access;
}

std::string ServeGuard::CsrfOf(const httplib::Request& request) const {
  std::string csrf;
  AccessOf(request, &csrf);
  return csrf;
}

httplib::Server::HandlerResponse ServeGuard::Check(const httplib::Request& request,
                                                   httplib::Response& response) {
  using Handled = httplib::Server::HandlerResponse;
  if (!HostAllowed(request)) {
    JsonError(response, 403,
              "this server answers only requests for its own address (Host and Origin)");
    return Handled::Handled;
  }
  if (request.has_param("token")) {
    if (!SameSecret(request.get_param_value("token"), token_)) {
      JsonError(response, 401, "wrong token: open the address that 'zandrik serve' printed");
      return Handled::Handled;
    }
    Session session{RandomHex(32), RandomHex(32)};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sessions_.push_back(session);
    }
    response.set_header("Set-Cookie", std::string(kCookieName) + "=" + session.id +
                                          "; HttpOnly; SameSite=Strict; Path=/" +
                                          (tls_ ? "; Secure" : ""));
    // 303 makes the browser fetch the path with GET, whatever the method was. The route does not
    // run for the request that carried the token, and the rest of its query is dropped.
    response.set_redirect(request.path, 303);
    return Handled::Handled;
  }
  std::string csrf;
  const Access access = AccessOf(request, &csrf);
  if (access == Access::kNone) {
    JsonError(response, 401,
              "no session: open the address with the token that 'zandrik serve' printed");
    return Handled::Handled;
  }
  if (IsChange(request)) {
    // A missing header reads as an empty string, which differs in length from the session's 64
    // characters and is refused.
    if (access == Access::kSession && !SameSecret(request.get_header_value(kCsrfHeader), csrf)) {
      JsonError(response, 403,
                std::string("a change needs the page's ") + kCsrfHeader +
                    " header: reload the page and try again");
      return Handled::Handled;
    }
    const std::string type = request.get_header_value("Content-Type");
    // Only the start is compared, so "application/json; charset=utf-8" passes too.
    if (type.rfind("application/json", 0) != 0) {
      JsonError(response, 415, "a change takes a JSON body (Content-Type: application/json)");
      return Handled::Handled;
    }
  }
  return Handled::Unhandled;
}

void ServeGuard::Install(httplib::Server& server) {
  server.set_default_headers({{"Content-Security-Policy", "default-src 'self'"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"X-Frame-Options", "DENY"},
                              {"Cache-Control", "no-store"}});
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        // The handler keeps a pointer to this guard, so the guard must live as long as the server
        // handles requests.
        return Check(request, response);
      });
}

}  // namespace zandrik::cli
