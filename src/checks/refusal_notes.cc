#include "checks/refusal_notes.h"

#include <string>

#include "bindings/directory_open.h"
#include "diagnosis/failure_note.h"
#include "model/permission_table.h"
#include "qirra/data_failure.h"

namespace zandrik {

namespace {

std::string Function(std::string_view pluginName, std::string_view menuId) {
  return "plug-in " + ShownText(pluginName) + ", menu " + ShownText(menuId);
}

}  // namespace

void NoteRefusal(CheckObserver::Refusal why, AFX_LONG userId, std::string_view pluginName,
                 std::string_view menuId) {
  if (!ReasonsWanted()) return;
  try {
    using Refusal = CheckObserver::Refusal;
    switch (why) {
      case Refusal::kUserId:
        NoteFailure(0, "refused: user id " + std::to_string(userId) + " is not above 0");
        return;
      case Refusal::kPluginName:
        NoteFailure(0, "refused: the plug-in name is empty");
        return;
      case Refusal::kMenuId:
        NoteFailure(0, "refused: the menu ID is empty");
        return;
      case Refusal::kNoRow:
        NoteFailure(0, "refused: " + Function(pluginName, menuId) +
                           " is not registered (no row in " + kPermissionTable + ")");
        return;
      case Refusal::kDataSourceName:
      case Refusal::kTableNotOpen:
        return;  // noted where the settings and the table were read
    }
  } catch (...) {
    NoteFailure(0, "refused");
  }
}

void NoteNotGranted(AFX_LONG userId, std::string_view pluginName, std::string_view menuId,
                    std::int32_t wanted) {
  if (!ReasonsWanted()) return;
  try {
    NoteFailure(0, "refused: no group of user " + std::to_string(userId) + " grants " +
                       Function(pluginName, menuId) + " (function number " +
                       std::to_string(wanted) + ")");
  } catch (...) {
    NoteFailure(0, "refused");
  }
}

void NoteNoGroups(const char* dsn, CGroupUserObj* directory, AFX_LONG userId) {
  if (!ReasonsWanted()) return;
  if (directory == nullptr || AfxLastDataFailure() != AfxDataFailure::kNone) {
    NoteDirectoryFailure(dsn);
    return;
  }
  try {
    NoteFailure(0, "refused: user " + std::to_string(userId) + " is in no function group");
  } catch (...) {
    NoteFailure(0, "refused");
  }
}

}  // namespace zandrik
