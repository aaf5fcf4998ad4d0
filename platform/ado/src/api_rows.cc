// Selecting, reading and writing rows through a table handle.
#include <limits>

#include "qirra/ado.h"
#include "qirra/no_throw.h"
#include "work_area.h"

namespace {

bool Usable(CWorkArea* area) { return area != nullptr && area->IsOpen(); }

// `call` on `area` while the handle holds its connection (CWorkArea::InCall); 0 when it throws.
template <typename Call>
int OnConnection(CWorkArea* area, Call call) {
  return qirra::AnswerOrFailure(0, [&] {
    CWorkArea::InCall holding(*area);
    return call();
  });
}

}  // namespace

int _AdoGetRecordset(CWorkArea* area, const char* filter, int /*mode*/) {
  // Not Usable: a selection follows the database at the path, also to a handle that lost it.
  if (area == nullptr) return 0;
  return OnConnection(area, [&] { return area->Select(filter != nullptr ? filter : "") ? 1 : 0; });
}

int _AdoRcdIsEof(CWorkArea* area) {
  // A handle that did not open has no current row, so it is at its end.
  return Usable(area) && area->HasRow() ? 0 : 1;
}

int _AdoMoveNext(CWorkArea* area) {
  if (!Usable(area)) return 0;
  return OnConnection(area, [&] { return area->MoveNext() ? 1 : 0; });
}

int _AdoAddNewRcd(CWorkArea* area) {
  if (!Usable(area)) return 0;
  return OnConnection(area, [&] { return area->StartNew() ? 1 : 0; });
}

int _AdoEditRcd(CWorkArea* area) {
  if (!Usable(area)) return 0;
  return OnConnection(area, [&] { return area->StartEdit() ? 1 : 0; });
}

int _AdoSetField(CWorkArea* area, CString column, CString value) {
  if (!Usable(area)) return 0;
  return OnConnection(area, [&] { return area->SetField(column.View(), value.View()) ? 1 : 0; });
}

int _AdoWriteRcd(CWorkArea* area) {
  if (!Usable(area)) return 0;
  return OnConnection(area, [&] { return area->Write() ? 1 : 0; });
}

int _AdoGetField(CWorkArea* area, CString column, CString& out, const char* /*defaultValue*/) {
  if (!Usable(area)) return 0;
  return OnConnection(area, [&] {
    const std::string* value = area->Field(column.View());
    if (value == nullptr) return 0;
    if (value->size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
    // Into the caller's own buffer: a caller that reads one field row after row takes no
    // memory once the buffer has grown.
    out.Empty();
    out.Append(value->data(), static_cast<int>(value->size()));
    return 1;
  });
}
