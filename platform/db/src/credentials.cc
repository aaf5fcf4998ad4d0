// Credentials and the owner-only password file behind them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "qirra/db.h"
#include "qirra/file_descriptor.h"
#include "wipe.h"

namespace qirra::db {
namespace {

// A password longer than this is refused rather than cut.
constexpr std::size_t kMaxPasswordFileBytes = 4096;

// Group and other must have no access at all, as libpq demands of a password file; the mode
// is taken from the open descriptor so that the file checked is the file read.
bool OwnerOnly(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The first line of the file at `path` (without its line end), or nullopt when the file
// cannot be opened, is not owner-only, or its first line is too long.
std::optional<std::string> ReadPasswordFile(const std::string& path) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !OwnerOnly(st)) return std::nullopt;

  std::array<char, kMaxPasswordFileBytes + 1> buffer;
  std::size_t filled = 0;
  bool failed = false;
  while (filled < buffer.size()) {
    ssize_t n = read(fd.get(), buffer.data() + filled, buffer.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  std::optional<std::string> password;
  if (!failed) {
    std::string_view text(buffer.data(), filled);
    std::size_t end = text.find_first_of("\r\n");
    if (end != std::string_view::npos || filled <= kMaxPasswordFileBytes)
      password.emplace(text.substr(0, end));
  }
  detail::WipeBytes(buffer.data(), filled);
  return password;
}

}  // namespace

// The password is copied, not moved: a moved short string leaves its bytes behind in the
// parameter, which is then wiped here.
Credentials::Credentials(std::string login, std::string password)
    : login_(std::move(login)), password_(password) {
  detail::WipeString(password);
}

Credentials::Credentials(const Credentials& other)
    : login_(other.login_), password_(other.password_) {}

Credentials& Credentials::operator=(const Credentials& other) {
  if (this != &other) {
    // Wiped first: a reallocation on assignment would otherwise free the old bytes intact.
    detail::WipeString(password_);
    login_ = other.login_;
    password_ = other.password_;
  }
  return *this;
}

Credentials::~Credentials() { detail::WipeString(password_); }

std::optional<Credentials> CredentialsFor(const DataSource& source) {
  if (source.driver == Driver::kSqlite) return Credentials();
  if (source.passwordFile.empty()) return Credentials(source.login, std::string());
  std::optional<std::string> password = ReadPasswordFile(source.passwordFile);
  if (!password) return std::nullopt;
  Credentials credentials(source.login, *password);
  detail::WipeString(*password);
  return credentials;
}

}  // namespace qirra::db
