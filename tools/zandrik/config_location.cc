#include "config_location.h"

#include <cstdlib>
#include <filesystem>

#include "qirra/db.h"
#include "qirra/ini.h"

namespace zandrik::cli {

namespace {

bool ConfigDirIsSet() {
  const char* dir = std::getenv("QIRRA_CONFIG_DIR");
  return dir != nullptr && *dir != '\0';
}

}  // namespace

void UseConfigDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  setenv("QIRRA_CONFIG_DIR", ec ? dir.c_str() : absolute.lexically_normal().c_str(), 1);
}

std::string ConfigDir() {
  std::error_code ec;
  if (ConfigDirIsSet()) {
    std::filesystem::path dir = std::filesystem::absolute(std::getenv("QIRRA_CONFIG_DIR"), ec);
    return dir.lexically_normal().string();
  }
  return std::filesystem::current_path(ec).string();
}

std::string ConfigDirOrigin() {
  return ConfigDirIsSet() ? "$QIRRA_CONFIG_DIR" : "the current directory";
}

std::string SettingsFilePath() { return qirra::ini::ResolvePath(kSettingsFileName); }

std::string RegistryFilePath() { return qirra::db::RegistryPath(); }

}  // namespace zandrik::cli
