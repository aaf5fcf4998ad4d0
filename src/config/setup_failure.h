// Why the configured data source did not answer, noted for the calling thread and the log
// (diagnosis/failure_note.h). Each function does nothing unless ReasonsWanted(), and is called
// on a failure path only, so that a call that works pays nothing for it.
#pragma once

#include <string_view>

namespace zandrik {

// The settings give no data-source name: qirraconfig.ini is missing where it was looked for,
// or it has no name in section "数据源", key "名称".
void NoteNoDataSourceName();

// `what` of the data source `dsn` (code page 936) did not open or answer: the data source is
// unknown (kind 0), or the data libraries' note of the thread (qirra/data_failure.h) tells why
// (table missing, login refused, database unreachable, ...). `what` is English text for people
// ("the table FUN_PERMISSIONS", "the group directory"); `missingCode` is the code of a missing
// table (ZANDRIK_E_NO_TABLE or ZANDRIK_E_NO_DIRECTORY).
void NoteDataSourceFailure(const char* dsn, std::string_view what, int missingCode);

// Under kind 3 permissions are not enforced: what the call did instead (`outcome`).
void NotePermissionsOff(const char* dsn, std::string_view outcome);

}  // namespace zandrik
