// Why a check refused, noted for the calling thread and the log (diagnosis/failure_note.h),
// and why a user's groups could not be read. Each function does nothing unless
// ReasonsWanted(); texts are code page 936 bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "checks/check_observer.h"
#include "qirra/types.h"

class CGroupUserObj;

namespace zandrik {

// The check refused at `why` (only the refusals that the check itself decides: the user id, an
// empty name or ID, no row; the setup's failures are noted where they happen).
void NoteRefusal(CheckObserver::Refusal why, AFX_LONG userId, std::string_view pluginName,
                 std::string_view menuId);

// None of the user's groups carries the function number `wanted` of the function's row.
void NoteNotGranted(AFX_LONG userId, std::string_view pluginName, std::string_view menuId,
                    std::int32_t wanted);

// The user's list of groups from `directory` came back empty: the directory failed (a null
// handle, or a failure that the data libraries noted since the caller cleared their note), or
// the user has no function group.
void NoteNoGroups(const char* dsn, CGroupUserObj* directory, AFX_LONG userId);

}  // namespace zandrik
