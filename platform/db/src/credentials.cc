// Credentials and the owner-only password file behind them.
//
// A password file is read at every call, with every check of the file: no password is kept
// in memory beyond the credentials given out, and a change of the file's content, mode or
// owner, or its replacement, is seen at the next call.
#include <optional>
#include <string>
#include <string_view>

#include "qirra/db.h"
#include "qirra/os.h"

namespace qirra::db {
namespace {

// A password longer than this is refused rather than cut.
constexpr std::size_t kMaxPasswordFileBytes = 4096;

// The first line of the file at `path` (without its line end), or nullopt, with `*problem`
// saying why, when the file cannot be opened, is no regular file, is not owner-only, or its
// first line is empty or too long.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string* problem) {
  std::string bytes;
  // One byte more than the longest password, to tell a long first line from a full one.
  os::FileRead read = os::ReadFile(
      path, bytes, {.access = os::FileAccess::kOwnerOnly, .maxBytes = kMaxPasswordFileBytes + 1});
  if (!read.ok()) {
    *problem = read.problem;
    return std::nullopt;
  }
  std::optional<std::string> password;
  std::string_view text(bytes);
  std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos && text.size() > kMaxPasswordFileBytes)
    *problem = "its first line is longer than " + std::to_string(kMaxPasswordFileBytes) + " bytes";
  else if (end == 0 || text.empty())
    *problem = "its first line is empty: write the password there, alone";
  else
    password.emplace(text.substr(0, end));
  os::Wipe(bytes);
  return password;
}

}  // namespace

// The password is copied, not moved: a moved short string leaves its bytes behind in the
// parameter, which is then wiped here.
Credentials::Credentials(std::string login, std::string password)
    : login_(std::move(login)), password_(password) {
  os::Wipe(password);
}

Credentials::Credentials(const Credentials& other)
    : login_(other.login_), password_(other.password_) {}

Credentials& Credentials::operator=(const Credentials& other) {
  if (this != &other) {
    // Wiped first: a reallocation on assignment would otherwise free the old bytes intact.
    os::Wipe(password_);
    login_ = other.login_;
    password_ = other.password_;
  }
  return *this;
}

Credentials::~Credentials() { os::Wipe(password_); }

std::optional<Credentials> CredentialsFor(const DataSource& source) {
  if (source.driver == Driver::kSqlite) return Credentials();
  if (source.passwordFile.empty()) return Credentials(source.login, std::string());
  std::string problem;
  std::optional<std::string> password = ReadPasswordFile(source.passwordFile, &problem);
  if (!password) return std::nullopt;
  Credentials credentials(source.login, *password);
  os::Wipe(*password);
  return credentials;
}

std::string PasswordFileProblem(const DataSource& source) {
  if (source.driver == Driver::kSqlite || source.passwordFile.empty()) return {};
  std::string problem;
  std::optional<std::string> password = ReadPasswordFile(source.passwordFile, &problem);
  if (password) os::Wipe(*password);
  return problem;
}

}  // namespace qirra::db
