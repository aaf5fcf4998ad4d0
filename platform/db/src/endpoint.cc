// Whether a session's server is on this machine, from what the client library reported of it.
#include <string_view>

#include "qirra/db.h"

namespace qirra::db {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A local socket's folder as libpq names it: an absolute path (on Windows also with a drive
// letter), or '@' and a name in Linux's abstract namespace.
bool SocketPath(std::string_view host) {
  if (host.empty()) return false;
  if (host[0] == '/' || host[0] == '\\' || host[0] == '@') return true;
  return host.size() >= 3 && host[1] == ':' && (host[2] == '/' || host[2] == '\\');
}

// 127.0.0.0/8 written as four decimal parts, ::1, or an IPv4-mapped form of a loopback
// address.
bool LoopbackAddress(std::string_view address) {
  if (address == "::1" || EqualsIgnoringCase(address, "0:0:0:0:0:0:0:1")) return true;
  if (address.size() > 7 && EqualsIgnoringCase(address.substr(0, 7), "::ffff:"))
    address.remove_prefix(7);
  int parts = 0;
  std::size_t at = 0;
  while (at <= address.size()) {
    std::size_t end = address.find('.', at);
    if (end == std::string_view::npos) end = address.size();
    std::string_view part = address.substr(at, end - at);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    at = end + 1;
  }
  return parts == 4;
}

}  // namespace

bool OnThisMachine(const Endpoint& endpoint) {
  if (endpoint.host.empty() || SocketPath(endpoint.host)) return true;
  if (!endpoint.address.empty()) return LoopbackAddress(endpoint.address);
  return EqualsIgnoringCase(endpoint.host, "localhost") || LoopbackAddress(endpoint.host);
}

}  // namespace qirra::db
