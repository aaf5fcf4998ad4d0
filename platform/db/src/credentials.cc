// Credentials and the owner-only password file behind them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
bool OwnerOnly(const struct stat& st) { return (st.st_mode & (S_IRWXG | S_IRWXO)) == 0; }

// The first line of the file at `path` (without its line end), or nullopt, with `*problem`
// saying why, when the file cannot be opened, is no regular file, is not owner-only, or its
// first line is too long.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string* problem) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
    *problem = std::string("it cannot be opened (") + std::strerror(errno) + ")";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *problem = "it is not a regular file";
    return std::nullopt;
  }
  if (!OwnerOnly(st)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *problem = std::string("others than its owner may use it (mode ") + mode +
               "): make it owner-only with chmod 600";
    return std::nullopt;
  }

  std::array<char, kMaxPasswordFileBytes + 1> buffer;
  std::size_t filled = 0;
  bool failed = false;
  while (filled < buffer.size()) {
    ssize_t n = read(fd.get(), buffer.data() + filled, buffer.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *problem = std::string("it cannot be read (") + std::strerror(errno) + ")";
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
    else
      *problem =
          "its first line is longer than " + std::to_string(kMaxPasswordFileBytes) + " bytes";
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
  std::string problem;
  std::optional<std::string> password = ReadPasswordFile(source.passwordFile, &problem);
  if (!password) return std::nullopt;
  Credentials credentials(source.login, *password);
  detail::WipeString(*password);
  return credentials;
}

std::string PasswordFileProblem(const DataSource& source) {
  if (source.driver == Driver::kSqlite || source.passwordFile.empty()) return {};
  std::string problem;
  std::optional<std::string> password = ReadPasswordFile(source.passwordFile, &problem);
  if (password) detail::WipeString(*password);
  return problem;
}

}  // namespace qirra::db
