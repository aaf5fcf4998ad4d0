// The data-access library, answering from the script.
#include <cstring>

#include "qirra/ado.h"
#include "recorder.h"

using zandrik::fakes::Arg;
using zandrik::fakes::Recorder;

// Plays a database with scripted answers: each library function logs its call in the shared
// Recorder and works out its result from the Recorder's script and the state of the area. A select
// looks up its whole filter text in the script's rows and leaves the area on one row or none; the
// end, move, edit and read calls then depend on that row. Field values that are set are only
// logged, so a later select does not see them.
class CWorkArea {
 public:
  std::string name;
  bool open = false;
  bool hasRow = false;
  std::string workflowId;
  std::string filter;  // of the last selection
};

namespace {

Recorder& Rec() { return Recorder::Instance(); }

// Accepts null because calls are logged before their arguments are checked.
std::string Name(const CWorkArea* area) { return area == nullptr ? "null" : area->name; }

bool Usable(const CWorkArea* area) { return area != nullptr && area->open; }

// Copies at most N - 1 bytes into a zeroed field, so the text always ends in a zero: "abcdef" in a
// field of 4 becomes "abc". N is deduced from the array, so a plain pointer does not compile.
template <std::size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

CDbConnection::CDbConnection() {
  std::memset(m_dsn, 0, sizeof m_dsn);
  std::memset(m_login, 0, sizeof m_login);
  std::memset(m_password, 0, sizeof m_password);
}

CDbConnection::~CDbConnection() { std::memset(m_password, 0, sizeof m_password); }

int _AdoGetDbType(const char* dsn) {
  Rec().Record("_AdoGetDbType", {Arg(dsn)});
  const auto& kinds = Rec().script().kinds;
  auto it = kinds.find(Arg(dsn));
  return it != kinds.end() ? it->second : Rec().script().defaultKind;
}

int _AdoGetConnectionInfo(const char* dsn, CDbConnection* connection, int mode) {
  Rec().Record("_AdoGetConnectionInfo", {Arg(dsn), connection ? "connection" : "null", Arg(mode)});
  const zandrik::fakes::Script& script = Rec().script();
  if (script.connectionInfoFails || connection == nullptr) return 0;
  // The data source name is the caller's own unless the script sets another one.
  Put(connection->m_dsn, script.connectionDsn.value_or(Arg(dsn)));
  Put(connection->m_login, script.login);
  Put(connection->m_password, script.password);
  return 1;
}

// Opening can fail in two ways: a null area, or, with tableOpens false, an area that exists but is
// not open. The second still has a handle name, and only _AdoIsOpenArea or a later call shows the
// failure.
CWorkArea* _AdoOpenFileArea(const char* dsn, const char* table) {
  if (Rec().script().openReturnsNull) {
    Rec().Record("_AdoOpenFileArea", {Arg(dsn), Arg(table)}, "null");
    return nullptr;
  }
  auto area = std::make_unique<CWorkArea>();
  area->name = Rec().MakeHandleName("area");
  area->open = Rec().script().tableOpens;
  CWorkArea* made = Rec().Keep(std::move(area));
  Rec().Record("_AdoOpenFileArea", {Arg(dsn), Arg(table)}, made->name);
  return made;
}

int _AdoIsOpenArea(CWorkArea* area) {
  Rec().Record("_AdoIsOpenArea", {Name(area)});
  return Usable(area) ? 1 : 0;
}

// A filter without a row in the script still returns 1, with the area at its end; 0 means that the
// select itself failed, and then the area keeps its former selection.
int _AdoGetRecordset(CWorkArea* area, const char* filter, int mode) {
  Rec().Record("_AdoGetRecordset", {Name(area), Arg(filter), Arg(mode)});
  if (!Usable(area) || Rec().script().selectFails) return 0;
  area->filter = Arg(filter);
  const auto& rows = Rec().script().rows;
  auto it = rows.find(Arg(filter));
  area->hasRow = it != rows.end();
  area->workflowId = area->hasRow ? it->second : "";
  return 1;
}

int _AdoRcdIsEof(CWorkArea* area) {
  Rec().Record("_AdoRcdIsEof", {Name(area)});
  return Usable(area) && area->hasRow ? 0 : 1;
}

// An area never holds more than one row, so any move leads to the end.
int _AdoMoveNext(CWorkArea* area) {
  Rec().Record("_AdoMoveNext", {Name(area)});
  if (!Usable(area)) return 0;
  area->hasRow = false;
  return 1;
}

int _AdoAddNewRcd(CWorkArea* area) {
  Rec().Record("_AdoAddNewRcd", {Name(area)});
  return Usable(area) ? 1 : 0;
}

int _AdoEditRcd(CWorkArea* area) {
  Rec().Record("_AdoEditRcd", {Name(area)});
  return Usable(area) && area->hasRow ? 1 : 0;
}

int _AdoSetField(CWorkArea* area, CString column, CString value) {
  Rec().Record("_AdoSetField", {Name(area), column.GetString(), value.GetString()});
  return Usable(area) ? 1 : 0;
}

// A write can fail for good through writeFails, or once through anotherWriterAddsTheRow. In the
// second case the flag is cleared and a row with "theirs" appears under the area's last filter, so
// selecting again with that filter finds it and a caller's retry can be tested.
int _AdoWriteRcd(CWorkArea* area) {
  Rec().Record("_AdoWriteRcd", {Name(area)});
  zandrik::fakes::Script& script = Rec().script();
  if (Usable(area) && script.anotherWriterAddsTheRow) {
    // The row of the selected key was added by another writer since it was selected.
    script.anotherWriterAddsTheRow = false;
    script.rows[area->filter] = "theirs";
    return 0;
  }
  return Usable(area) && !script.writeFails ? 1 : 0;
}

// On a return of 0 the caller's out is left as it was; defaultValue is logged but never put into
// it.
int _AdoGetField(CWorkArea* area, CString column, CString& out, const char* defaultValue) {
  // The log shows what `out` held before the call.
  Rec().Record("_AdoGetField",
               {Name(area), column.GetString(), out.GetString(), Arg(defaultValue)});
  if (!Usable(area) || !area->hasRow || column != "WORKFLOWID") return 0;
  out = area->workflowId.c_str();
  return 1;
}

int _AdoCloseArea(CWorkArea* area) {
  Rec().Record("_AdoCloseArea", {Name(area)});
  if (area != nullptr) Rec().Release(area->name);
  return 1;
}
