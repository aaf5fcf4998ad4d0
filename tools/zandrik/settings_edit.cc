/*
 * Edits a settings file in three steps: read it into memory, change the bytes through qirra's ini
 * editor, and replace the file with the result. SettingsNaming and RegistryWith take bytes and
 * return new bytes without touching the disk, so several edits can be chained before
 * WriteSettingsFile is called. An edit that the editor refuses ends in CannotChange, a failed
 * replacement in WriteSettingsFile's own SetupError.
 */
#include "settings_edit.h"

#include "cli_error.h"
#include "config_location.h"
#include "qirra/ini_edit.h"
#include "qirra/os.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

[[noreturn]] void CannotChange(const std::string& path, const std::string& problem) {
  // Both callers throw while the edit exists only in memory, so the file at `path` is still as it
  // was.
  throw SetupError("cannot change " + os::ShownPath(path) + ": " + problem +
                   "; nothing was written: save it again as code page 936, UTF-8 or UTF-16");
}

}  // namespace

std::string ReadSettingsFile(const std::string& path) {
  std::string bytes;
  if (!qirra::os::ReadFile(path, bytes, {}).ok()) return {};
  return bytes;
}

std::string SettingsNaming(const std::string& path, const std::string& bytes,
                           const std::string& dsn) {
  std::string out, problem;
  if (!qirra::ini::SetValue(bytes, kSettingsSection, kSettingsKey, dsn, out, problem))
    CannotChange(path, problem);
  return out;
}

std::string RegistryWith(const std::string& path, const std::string& bytes, const std::string& dsn,
                         const std::string& lines) {
  std::string out, problem;
  if (!qirra::ini::ReplaceSection(bytes, dsn, lines, out, problem)) CannotChange(path, problem);
  return out;
}

void WriteSettingsFile(const std::string& path, const std::string& bytes, const char* fix) {
  std::string error;
  if (!qirra::os::ReplaceFile(path, bytes, error)) throw SetupError(error + ": " + fix);
}

}  // namespace zandrik::cli
