// Where the settings file and the data-source registry are looked for.
//
// Both are found by bare file name: in the directory named by $QIRRA_CONFIG_DIR when it is set
// and not empty, else in the current directory. `--config-dir DIR` sets the variable for the
// process, so the library, the settings reader and the registry all look in DIR.
#pragma once

#include <string>

#include "config/data_source.h"

namespace zandrik::cli {

// The settings file that names the data source, as the library reads it.
inline constexpr const char* kSettingsFileName = zandrik::kSettingsFile;
inline constexpr const char* kSettingsSection = zandrik::kDataSourceSection;
inline constexpr const char* kSettingsKey = zandrik::kDataSourceKey;

// Paths here are the platform's path text (see tool_os.h).

// Sets $QIRRA_CONFIG_DIR to `dir`, made absolute, for this process and the library in it.
void UseConfigDir(const std::string& dir);

// The directory in which the files are looked for, absolute.
std::string ConfigDir();
// The process's current directory, absolute (empty when the system cannot tell it).
std::string CurrentFolder();
// Whether --config-dir chose it (UseConfigDir was called), and whether --config-dir or
// $QIRRA_CONFIG_DIR did (rather than the current directory).
bool ConfigDirGiven();
bool ConfigDirNamed();
// How that directory was chosen, for messages: "--config-dir", "$QIRRA_CONFIG_DIR" or "the
// current directory".
std::string ConfigDirOrigin();

// Full paths of the two files, as the settings reader and the registry resolve them.
std::string SettingsFilePath();
std::string RegistryFilePath();

}  // namespace zandrik::cli
