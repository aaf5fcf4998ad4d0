/*
 * Turns one INI section into a DataSource, or into a reason for refusing it. The driver is settled
 * first, since it decides the default kind and which keys are read afterwards; kind and read_only
 * are shared by both drivers. The first unusable value ends the reading, so the caller is told one
 * problem at a time. An absent key and an empty one look the same here, and an optional setting
 * then keeps its default.
 */
#include "data_source_section.h"

#include <charconv>
#include <string>

#include "conninfo.h"
#include "qirra/os.h"
#include "registry_path.h"

namespace qirra::db::detail {
namespace {

std::optional<Driver> ParseDriver(std::string_view text) {
  if (ini::NamesEqual(text, "sqlite")) return Driver::kSqlite;
  if (ini::NamesEqual(text, "postgresql")) return Driver::kPostgresql;
  return std::nullopt;
}

// A whole decimal number; anything else (kind 3 switches enforcement off, so "3x" must not
// be read as 3) is refused.
std::optional<int> ParseKind(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes a leading '-' but no '+' or blank, so "-5" parses and callers must check the
  // range themselves. Empty text and a number too large for int set ec; "3x" stops with ptr before
  // end.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The longest idle_timeout: PostgreSQL's idle_session_timeout is a number of milliseconds
// that fits an int.
constexpr int kMaxIdleTimeoutSeconds = 2000000;

// Nullopt is kept apart from false so that a misspelt read_only is refused instead of quietly
// leaving the source writable.
std::optional<bool> ParseFlag(std::string_view text) {
  for (std::string_view yes : {"1", "yes", "true", "on"})
    if (ini::NamesEqual(text, yes)) return true;
  for (std::string_view no : {"0", "no", "false", "off"})
    if (ini::NamesEqual(text, no)) return false;
  return std::nullopt;
}

// Why a connection string named `key` cannot be used; empty when it can.
std::string ConninfoProblem(std::string_view key, const std::string& conninfo) {
  switch (CheckConninfo(conninfo)) {
    case ConninfoVerdict::kAccepted:
      return {};
    case ConninfoVerdict::kHasPassword:
      return std::string(key) +
             " holds a password, which datasources.ini must never hold: take it out and put it "
             "in an owner-only file that password_file names";
    case ConninfoVerdict::kMalformed:
      break;
  }
  return std::string(key) + " cannot be read as a libpq connection string";
}

}  // namespace

std::optional<DataSource> DataSourceFromSection(const ini::Document& document,
                                                const ini::Section& section,
                                                std::string_view folder, std::string* problem) {
  // The section's own name finds its first key of each name, by the INI rules.
  auto value = [&](std::string_view key) -> std::string_view {
    // The view points into the document's own string, so whatever outlives this call is copied
    // into the DataSource as a std::string.
    const std::string* found = document.Find(section.name, key);
    return found != nullptr ? std::string_view(*found) : std::string_view();
  };
  // Works as a return value: it fills the caller's problem, if one was passed, and yields the
  // nullopt to return.
  auto refuse = [&](std::string why) -> std::optional<DataSource> {
    if (problem != nullptr) *problem = std::move(why);
    return std::nullopt;
  };

  std::optional<Driver> driver = ParseDriver(value("driver"));
  if (!driver) return refuse("driver is missing or is neither sqlite nor postgresql");

  DataSource source;
  source.name = section.name;
  source.driver = *driver;
  // The default by driver, 1 for SQLite and 2 for PostgreSQL; a kind key below replaces it.
  source.kind = *driver == Driver::kSqlite ? 1 : 2;
  if (std::string_view kind = value("kind"); !kind.empty()) {
    std::optional<int> parsed = ParseKind(kind);
    if (!parsed) {
      // This local hides the parameter of the same name; refuse was defined before it and still
      // writes to the caller's.
      std::string problem = "kind '" + std::string(kind) + "' is not a whole number";
      // As in Windows' INI files, ';' starts a comment only at the start of a line.
      if (kind.find(';') != std::string_view::npos)
        problem +=
            " (a ';' starts a comment only at the start of a line: put the comment on a "
            "line of its own)";
      return refuse(problem);
    }
    source.kind = *parsed;
  }
  if (std::string_view readOnly = value("read_only"); !readOnly.empty()) {
    std::optional<bool> parsed = ParseFlag(readOnly);
    if (!parsed) return refuse("read_only is neither yes nor no");
    source.readOnly = *parsed;
  }

  // A file name, code page 936 text like the rest of the file, as the platform names files.
  auto file = [&](const char* key, std::string& path) {
    bool utf8 = false;
    // On failure path stays untouched and false is returned, so that each caller can name its own
    // key in the refusal.
    std::optional<std::string> name = PathFromRegistry(value(key), &utf8);
    if (!name) return false;
    source.pathInUtf8 = source.pathInUtf8 || utf8;
    path = os::Join(folder, *name);
    return true;
  };
  if (*driver == Driver::kSqlite) {
    if (value("path").empty()) return refuse("an SQLite data source needs path = FILE");
    if (!file("path", source.path))
      return refuse(
          "path is no code page 936 text: write it in code page 936 (GBK), as the "
          "rest of the file");
    // The keys below are PostgreSQL's; an SQLite section that also has them is accepted with them
    // unread.
    return source;
  }
  source.conninfo = std::string(value("conninfo"));
  // A missing conninfo is an empty string here, which CheckConninfo accepts.
  if (std::string why = ConninfoProblem("conninfo", source.conninfo); !why.empty())
    return refuse(std::move(why));
  source.listenConninfo = std::string(value("listen_conninfo"));
  if (!source.listenConninfo.empty()) {
    // Held to the same rule as conninfo, since this string could carry a password just as well.
    if (std::string why = ConninfoProblem("listen_conninfo", source.listenConninfo); !why.empty())
      return refuse(std::move(why));
  }
  if (std::string_view pooler = value("pooler"); !pooler.empty()) {
    if (ini::NamesEqual(pooler, "transaction"))
      source.transactionPooler = true;
    else if (!ini::NamesEqual(pooler, "none"))
      return refuse("pooler is neither transaction nor none");
  }
  if (std::string_view changes = value("changes"); !changes.empty()) {
    if (ini::NamesEqual(changes, "notify"))
      source.notifyChanges = true;
    else if (!ini::NamesEqual(changes, "none"))
      return refuse("changes is neither notify nor none");
  }
  // Checked only once pooler, changes and listen_conninfo are all known, because no one of them is
  // wrong alone.
  if (source.notifyChanges && source.transactionPooler && source.listenConninfo.empty())
    return refuse(
        "changes = notify cannot listen through a transaction pooler, which passes no notices "
        "on: set listen_conninfo to a connection string that reaches the server directly, or "
        "set changes = none");
  if (std::string_view idle = value("idle_timeout"); !idle.empty()) {
    std::optional<int> parsed = ParseKind(idle);
    // The upper bound, 2000000 seconds, is 2000000000 milliseconds, still below the int limit of
    // 2147483647. The lower bound catches the negative numbers that ParseKind lets through.
    if (!parsed || *parsed < 0 || *parsed > kMaxIdleTimeoutSeconds)
      return refuse("idle_timeout '" + std::string(idle) +
                    "' is not a number of seconds from 0 (never) to " +
                    std::to_string(kMaxIdleTimeoutSeconds));
    source.idleTimeoutSeconds = *parsed;
  }
  source.login = std::string(value("login"));
  if (!file("password_file", source.passwordFile))
    return refuse(
        "password_file is no code page 936 text: write it in code page 936 (GBK), as "
        "the rest of the file");
  return source;
}

}  // namespace qirra::db::detail
