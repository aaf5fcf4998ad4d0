#include "config/setup_failure.h"

#include <optional>
#include <string>

#include "config/data_source.h"
#include "diagnosis/failure_note.h"
#include "qirra/data_failure.h"
#include "qirra/os.h"
#include "zandrik_c.h"

namespace zandrik {

namespace {

constexpr char kConfigDirVariable[] = "QIRRA_CONFIG_DIR";

// Where a bare settings file name is looked for, for people.
std::string SettingsFolder() {
  std::optional<std::string> folder = qirra::os::GetEnv(kConfigDirVariable);
  if (folder && !folder->empty()) return *folder + " ($QIRRA_CONFIG_DIR)";
  return "the current directory ($QIRRA_CONFIG_DIR is not set)";
}

bool SettingsFileThere() {
  std::optional<std::string> folder = qirra::os::GetEnv(kConfigDirVariable);
  std::string path = folder && !folder->empty() ? qirra::os::Join(*folder, kSettingsFile)
                                                : std::string(kSettingsFile);
  return qirra::os::KindAt(path) == qirra::os::PathKind::kOther;
}

}  // namespace

void NoteNoDataSourceName() {
  if (!ReasonsWanted()) return;
  try {
    std::string reason =
        SettingsFileThere()
            ? std::string(kSettingsFile) + " in " + SettingsFolder() +
                  " names no data source (section " + ShownText(kDataSourceSection) + ", key " +
                  ShownText(kDataSourceKey) + ")"
            : std::string("settings not found: no ") + kSettingsFile + " in " + SettingsFolder();
    NoteFailure(ZANDRIK_E_NO_SETUP, reason);
  } catch (...) {
    NoteFailure(ZANDRIK_E_NO_SETUP, "settings not found");
  }
}

void NoteDataSourceFailure(const char* dsn, std::string_view what, int missingCode) {
  if (!ReasonsWanted()) return;
  if (dsn == nullptr || *dsn == '\0') {
    NoteNoDataSourceName();
    return;
  }
  try {
    std::string source = "data source " + ShownText(dsn);
    if (DataSourceKind(dsn) == 0) {
      NoteFailure(
          ZANDRIK_E_UNKNOWN_SOURCE,
          source + " is not in datasources.ini (kind 0), looked for in " + SettingsFolder());
      return;
    }
    AfxDataFailure cause = AfxLastDataFailure();
    std::string opened = std::string(what) + " of " + source + " does not answer: ";
    switch (cause) {
      case AfxDataFailure::kNoTable:
        NoteFailure(missingCode, std::string(what) + " is missing in " + source);
        return;
      case AfxDataFailure::kLoginRefused:
        NoteFailure(ZANDRIK_E_LOGIN, "the server refused the login of " + source);
        return;
      case AfxDataFailure::kNone:
        NoteFailure(missingCode, opened + "no cause was noted");
        return;
      default:
        NoteFailure(ZANDRIK_E_UNREACHABLE, opened + AfxDataFailureText(cause));
        return;
    }
  } catch (...) {
    NoteFailure(ZANDRIK_E_INTERNAL, "no memory to tell why the data source failed");
  }
}

void NotePermissionsOff(const char* dsn, std::string_view outcome) {
  if (!ReasonsWanted()) return;
  try {
    NoteFailure(0, "data source " + ShownText(dsn != nullptr ? dsn : "") +
                       " does not enforce permissions (kind 3): " + std::string(outcome));
  } catch (...) {
    NoteFailure(0, "permissions are not enforced (kind 3)");
  }
}

}  // namespace zandrik
