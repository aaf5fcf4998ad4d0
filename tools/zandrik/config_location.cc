/*
 * Settles which configuration folder the tool uses, with the process's QIRRA_CONFIG_DIR variable
 * as the shared state. UseConfigDir writes the variable, and the folder queries read it afresh at
 * each call, so the option has to be applied before a path is asked for. A separate flag remembers
 * the option, because the variable alone cannot show whether it was inherited.
 */
#include "config_location.h"

#include <filesystem>
#include <optional>

#include "qirra/db.h"
#include "qirra/ini.h"
#include "qirra/os.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

// The configuration folder named by the environment; nullopt when none (or "") is named.
std::optional<std::string> ConfigDirFromEnvironment() {
  std::optional<std::string> dir = qirra::os::GetEnv("QIRRA_CONFIG_DIR");
  if (dir && dir->empty()) return std::nullopt;
  return dir;
}

// Whether --config-dir named the folder (UseConfigDir was called).
bool givenByOption = false;

}  // namespace

void UseConfigDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(os::FsPath(dir), ec);
  // If the path cannot be made absolute, the text goes in as given. Otherwise ../conf given in
  // /srv/app is stored as /srv/conf.
  qirra::os::SetEnv("QIRRA_CONFIG_DIR",
                    ec ? dir.c_str() : os::PathText(absolute.lexically_normal()).c_str());
  givenByOption = true;
}

std::string ConfigDir() {
  std::error_code ec;
  if (std::optional<std::string> named = ConfigDirFromEnvironment()) {
    std::filesystem::path dir = std::filesystem::absolute(os::FsPath(*named), ec);
    return os::PathText(dir.lexically_normal());
  }
  return CurrentFolder();
}

std::string CurrentFolder() {
  std::error_code ec;
  return os::PathText(std::filesystem::current_path(ec));
}

bool ConfigDirGiven() { return givenByOption; }

bool ConfigDirNamed() { return givenByOption || ConfigDirFromEnvironment().has_value(); }

std::string ConfigDirOrigin() {
  if (givenByOption) return "--config-dir";
  return ConfigDirFromEnvironment() ? "$QIRRA_CONFIG_DIR" : "the current directory";
}

std::string SettingsFilePath() { return qirra::ini::ResolvePath(kSettingsFileName); }

std::string RegistryFilePath() { return qirra::db::RegistryPath(); }

}  // namespace zandrik::cli
