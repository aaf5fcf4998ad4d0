// Who may use 'zandrik serve': the rules that every request passes before any route runs.
//
// - The server makes a random token (from the system's random source, 256 bits) when it starts
//   and prints it in the page's address. A request with ?token=TOKEN starts a session: a random
//   session cookie (HttpOnly, SameSite=Strict, Path=/; Secure under TLS) and a redirect to the
//   same path without the token. Every other request needs that cookie, or the token itself in
//   "Authorization: Bearer TOKEN" (for scripts). Secrets are compared in constant time.
// - A change is a POST with a JSON body; one that comes with the session cookie also needs the
//   session's anti-forgery value in the X-Zandrik-CSRF header (the page is given it). A browser
//   sends neither that header nor an Authorization header to another origin's server without
//   the server's consent, and this server never gives it (it sends no CORS headers).
// - Host must name the listening address (or localhost / 127.0.0.1 with its port), and an
//   Origin header, when sent, must be this server: a DNS name rebound to 127.0.0.1 is refused.
// - Every answer carries the security headers (Content-Security-Policy default-src 'self', no
//   sniffing, no referrer, no-store).
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

namespace zandrik::cli {

// `count` bytes from the system's random source as lowercase hex; throws a setup error when
// the source gives none.
std::string RandomHex(std::size_t count);

// Whether `a` and `b` are equal, in a time that depends on their lengths only.
bool SameSecret(const std::string& a, const std::string& b);

class ServeGuard {
 public:
  // `hosts`: the "HOST:PORT" values that a request's Host may have; `tls`: sessions' cookies
  // are Secure.
  ServeGuard(std::vector<std::string> hosts, bool tls);

  const std::string& token() const { return token_; }

  // Installs the checks (as the server's pre-routing handler) and the headers.
  void Install(httplib::Server& server);

  // The anti-forgery value of the request's session; empty for a request with the bearer
  // token (which needs none).
  std::string CsrfOf(const httplib::Request& request) const;

 private:
  enum class Access { kNone, kSession, kBearer };
  httplib::Server::HandlerResponse Check(const httplib::Request& request,
                                         httplib::Response& response);
  Access AccessOf(const httplib::Request& request, std::string* csrf) const;
  bool HostAllowed(const httplib::Request& request) const;

  struct Session {
    std::string id;
    std::string csrf;
  };
  std::vector<std::string> hosts_;
  bool tls_;
  std::string token_;
  mutable std::mutex mutex_;
  std::vector<Session> sessions_;
};

// Sets `response` to the JSON {error: message} with `status`.
void JsonError(httplib::Response& response, int status, const std::string& message);

}  // namespace zandrik::cli
