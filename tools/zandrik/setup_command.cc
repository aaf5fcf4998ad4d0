// zandrik setup --sqlite FILE [--dsn NAME] [--config-dir DIR] [--force]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "atomic_file.h"
#include "cli_error.h"
#include "command.h"
#include "config_location.h"
#include "schema.h"
#include "setup_check.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

namespace fs = std::filesystem;

struct SetupOptions {
  std::string sqlite;
  std::string dsn = "perm";
  std::string configDir;
  bool force = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The name becomes a section header in datasources.ini and a value in qirraconfig.ini, so it
// must read back as itself: nothing that the INI rules would trim, end or take as syntax.
void CheckDataSourceName(const std::string& cp936, const std::string& typed) {
  bool ok =
      !cp936.empty() && !IsBlank(cp936.front()) && !IsBlank(cp936.back()) && cp936.front() != ';';
  for (char c : cp936) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '[' || c == ']' || c == '=' || c == '"' || c == '\'')
      ok = false;
  }
  if (!ok) {
    throw UsageError("--dsn '" + Printable(typed) + "' cannot be a data-source name: use a " +
                     "name without brackets, '=', quotes, control characters, a leading ';' " +
                     "or blanks at either end, e.g. --dsn perm");
  }
}

// A path as the value of `path =`: quoted when the INI rules would otherwise trim or unquote
// it (a value in one pair of quotes loses them, so quoting always gives the bytes back).
std::string IniValue(const std::string& path) {
  auto special = [](char c) { return IsBlank(c) || c == '"' || c == '\''; };
  if (special(path.front()) || special(path.back())) return '"' + path + '"';
  return path;
}

std::string DatabasePath(const std::string& typed) {
  if (typed.empty()) throw UsageError("--sqlite needs a file name, e.g. --sqlite perm.db");
  for (char c : typed) {
    if (c == '\n' || c == '\r') {
      throw UsageError("--sqlite '" + Printable(typed) + "' holds a line break: give a file " +
                       "name without one");
    }
  }
  std::error_code ec;
  fs::path path = fs::absolute(typed, ec).lexically_normal();
  if (ec) throw UsageError("--sqlite '" + Printable(typed) + "': " + ec.message());
  if (fs::is_directory(path, ec)) {
    throw UsageError("--sqlite " + path.string() + " is a folder: give the database file's " +
                     "name, e.g. --sqlite " + (path / "perm.db").string());
  }
  // The configuration folder is made when missing, so the database may go there too.
  bool inConfigDir = path.parent_path() == fs::path(ConfigDir()).lexically_normal();
  if (!inConfigDir && !fs::is_directory(path.parent_path(), ec)) {
    throw UsageError("the folder " + path.parent_path().string() + " of --sqlite does not " +
                     "exist: create it first, or choose another path");
  }
  return path.string();
}

void WriteOrThrow(const std::string& path, const std::string& bytes) {
  std::string error;
  if (!WriteFileAtomically(path, bytes, error)) {
    throw SetupError(error + ": check the folder's permissions, or choose another --config-dir");
  }
}

int RunSetup(const SetupOptions& options) {
  if (!options.configDir.empty()) UseConfigDir(options.configDir);
  const std::string dsn = FromTerminal(options.dsn, "--dsn");
  CheckDataSourceName(dsn, options.dsn);
  const std::string database = DatabasePath(options.sqlite);

  const std::string dir = ConfigDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw SetupError("cannot create the folder " + dir + ": " + ec.message());
  const std::string settingsPath = SettingsFilePath();
  const std::string registryPath = RegistryFilePath();
  const bool settingsExist = fs::exists(settingsPath, ec);
  const bool registryExists = fs::exists(registryPath, ec);
  if ((settingsExist || registryExists) && !options.force) {
    throw UsageError(
        "a setup exists in " + dir + " (" + (settingsExist ? std::string(kSettingsFileName) : "") +
        (settingsExist && registryExists ? ", " : "") + (registryExists ? "datasources.ini" : "") +
        "): add --force to replace it, or choose another --config-dir");
  }

  const std::string registry = "; Data sources, one section each (written by zandrik setup).\n[" +
                               dsn + "]\ndriver = sqlite\npath = " + IniValue(database) + "\n";
  const std::string settings =
      std::string("[") + kSettingsSection + "]\n" + kSettingsKey + " = " + dsn + "\n";

  // The registry goes first, since creating the schema finds the data source through it; if
  // the schema cannot be made, the registry is put back as it was.
  std::optional<std::string> previousRegistry;
  if (registryExists) {
    std::FILE* in = std::fopen(registryPath.c_str(), "rb");
    if (in != nullptr) {
      std::string bytes;
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, n);
      std::fclose(in);
      previousRegistry = std::move(bytes);
    }
  }
  WriteOrThrow(registryPath, registry);
  try {
    CreateSchema(dsn);
  } catch (const CliError&) {
    std::string ignored;
    if (previousRegistry)
      WriteFileAtomically(registryPath, *previousRegistry, ignored);
    else
      fs::remove(registryPath, ec);
    throw;
  }
  WriteOrThrow(settingsPath, settings);

  std::printf("wrote %s: data source %s\n", settingsPath.c_str(), ShownName(dsn).c_str());
  std::printf("wrote %s: %s is SQLite, %s\n", registryPath.c_str(), ShownName(dsn).c_str(),
              database.c_str());
  std::printf("schema ready in %s: table FUN_PERMISSIONS and the group directory's tables\n",
              database.c_str());
  if (dir != fs::current_path(ec).string()) {
    std::printf("later commands find this setup with --config-dir %s or QIRRA_CONFIG_DIR=%s\n",
                dir.c_str(), dir.c_str());
  }
  return kExitDone;
}

}  // namespace

void AddSetupCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<SetupOptions>();
  CLI::App* command = app.add_subcommand(
      "setup",
      "Write qirraconfig.ini and datasources.ini for an embedded SQLite data source, "
      "and create its schema");
  command
      ->add_option("--sqlite", options->sqlite,
                   "the SQLite database file, created when missing (relative to the current "
                   "directory)")
      ->required();
  command->add_option("--dsn", options->dsn, "the data source's name")->capture_default_str();
  command->add_option("--config-dir", options->configDir,
                      "where to write the two files (default: --config-dir of zandrik, else "
                      "$QIRRA_CONFIG_DIR, else the current directory); created when missing");
  command->add_flag("--force", options->force,
                    "replace an existing qirraconfig.ini and "
                    "datasources.ini");
  command->footer(
      "qirraconfig.ini gets section [数据源] with 名称 = NAME (code page 936); datasources.ini\n"
      "gets one section [NAME] with driver = sqlite and path = FILE. Both are written whole,\n"
      "through a new file renamed into place. An existing setup is kept unless --force is\n"
      "given: exit status 2 then, and nothing is written. Exit status 3 when the schema cannot\n"
      "be created (datasources.ini is then put back as it was).");
  command->callback([&chosen, options] { chosen = [options] { return RunSetup(*options); }; });
}

}  // namespace zandrik::cli
