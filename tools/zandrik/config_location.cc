#include "config_location.h"

#include <filesystem>
#include <optional>

#include "qirra/db.h"
#include "qirra/ini.h"
#include "qirra/os.h"

namespace zandrik::cli {

namespace {

// The configuration folder named by the environment; nullopt when none (or "") is named.
std::optional<std::string> ConfigDirFromEnvironment() {
  std::optional<std::string> dir = qirra::os::GetEnv("QIRRA_CONFIG_DIR");
  if (dir && dir->empty()) return std::nullopt;
  return dir;
}

}  // namespace

void UseConfigDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  qirra::os::SetEnv("QIRRA_CONFIG_DIR",
                    ec ? dir.c_str() : absolute.lexically_normal().string().c_str());
}

std::string ConfigDir() {
  std::error_code ec;
  if (std::optional<std::string> named = ConfigDirFromEnvironment()) {
    std::filesystem::path dir = std::filesystem::absolute(*named, ec);
    return dir.lexically_normal().string();
  }
  return std::filesystem::current_path(ec).string();
}

std::string ConfigDirOrigin() {
  return ConfigDirFromEnvironment() ? "$QIRRA_CONFIG_DIR" : "the current directory";
}

std::string SettingsFilePath() { return qirra::ini::ResolvePath(kSettingsFileName); }

std::string RegistryFilePath() { return qirra::db::RegistryPath(); }

}  // namespace zandrik::cli
