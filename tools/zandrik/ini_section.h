// Rewriting one section of an INI file and keeping the rest: what setup and use do to
// qirraconfig.ini and datasources.ini, which may hold sections that the tool does not own.
#pragma once

#include <string>
#include <string_view>

namespace zandrik::cli {

// `bytes` (an INI file, as read) with every section named `name` (compared as the settings
// reader compares section names) taken out and `section` (its header and lines) appended;
// the other sections, comments and lines stay as they were. `section` alone when `bytes` is
// empty.
std::string WithSection(std::string_view bytes, std::string_view name, const std::string& section);

// The settings file `settingsBytes` naming the data source `dsn` (code page 936): its section
// [数据源] holds 名称 = DSN alone, its other sections stay.
std::string SettingsNaming(std::string_view settingsBytes, const std::string& dsn);

// The file at `path` read whole, or empty text when it does not exist.
std::string ReadIniFile(const std::string& path);

}  // namespace zandrik::cli
