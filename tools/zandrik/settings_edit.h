// Changing the settings files that setup and use write (qirraconfig.ini, datasources.ini),
// which may hold sections the tool does not own: each change goes through the settings
// reader's own editor (qirra/ini_edit.h), so that the file keeps its encoding, byte-order mark,
// line ends and every other line, and the library then reads exactly what the tool said; the
// file is replaced atomically, keeping its mode, owner and group, through a symbolic link to
// its target (qirra/os.h ReplaceFile). Each function throws a setup error (exit 3) that says
// why the file cannot be changed.
#pragma once

#include <string>

namespace zandrik::cli {

// The file at `path` read whole, or empty text when it does not exist.
std::string ReadSettingsFile(const std::string& path);

// `bytes` of the settings file at `path` with 名称 = DSN (code page 936) in its section
// [数据源], its other keys and sections kept.
std::string SettingsNaming(const std::string& path, const std::string& bytes,
                           const std::string& dsn);

// `bytes` of the registry at `path` with the section `dsn` holding `lines` (key lines, each
// ended by "\n") alone.
std::string RegistryWith(const std::string& path, const std::string& bytes, const std::string& dsn,
                         const std::string& lines);

// Replaces the file at `path` by `bytes`; `fix` ends the message when that fails.
void WriteSettingsFile(const std::string& path, const std::string& bytes, const char* fix);

}  // namespace zandrik::cli
