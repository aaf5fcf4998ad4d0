/*
 * Keeps one work area together with two flags that decide whether a close call is still due. The
 * destructor, move assignment and Reopen all close through Close(), so the exactly-once rule rests
 * on `closed_` alone. The row calls hand the area on and turn a nonzero answer into true.
 */
#include "bindings/table_handle.h"

#include <string>
#include <utility>

#include "config/setup_failure.h"
#include "diagnosis/failure_note.h"
#include "qirra/ado.h"
#include "qirra/data_failure.h"
#include "zandrik_c.h"

namespace zandrik {

TableHandle TableHandle::Open(const char* dsn, const char* table) {
  if (!ReasonsWanted()) return TableHandle(_AdoOpenFileArea(dsn, table));
  AfxClearDataFailure();
  // Owned before it is tested, so the area is still closed if building the message below throws.
  TableHandle handle(_AdoOpenFileArea(dsn, table));
  if (!handle.IsOpen())
    NoteDataSourceFailure(dsn, std::string("the table ") + table, ZANDRIK_E_NO_TABLE);
  return handle;
}

// The source ends with `closed_` true, which keeps its destructor from making a close call.
TableHandle::TableHandle(TableHandle&& other) noexcept
    : area_(std::exchange(other.area_, nullptr)),
      fromOpen_(std::exchange(other.fromOpen_, false)),
      closed_(std::exchange(other.closed_, true)) {}

TableHandle& TableHandle::operator=(TableHandle&& other) noexcept {
  if (this != &other) {
    Close();
    area_ = std::exchange(other.area_, nullptr);
    fromOpen_ = std::exchange(other.fromOpen_, false);
    closed_ = std::exchange(other.closed_, true);
  }
  return *this;
}

TableHandle::~TableHandle() { Close(); }

void TableHandle::Close() noexcept {
  if (closed_) return;
  // Set without regard to `area_`, since a null area also gets its one close call.
  closed_ = true;
  CWorkArea* area = std::exchange(area_, nullptr);
  fromOpen_ = false;
  _AdoCloseArea(area);
}

void TableHandle::Reopen(const char* dsn, const char* table) {
  // Closes the old table before the new one opens; left to the assignment below, the close would
  // come after.
  if (fromOpen_) Close();
  // Without an earlier Open, the null held since construction needs no close.
  closed_ = true;
  *this = Open(dsn, table);
}

bool TableHandle::IsOpen() const { return _AdoIsOpenArea(area_) != 0; }

bool TableHandle::Select(const char* filter) { return _AdoGetRecordset(area_, filter, 1) != 0; }

bool TableHandle::IsEof() const { return _AdoRcdIsEof(area_) != 0; }

void TableHandle::ReadField(const CString& column, CString& out) {
  _AdoGetField(area_, column, out, "");
}

bool TableHandle::AddNew() { return _AdoAddNewRcd(area_) != 0; }

bool TableHandle::Edit() { return _AdoEditRcd(area_) != 0; }

bool TableHandle::SetField(const char* column, const CString& value) {
  return _AdoSetField(area_, CString(column), value) != 0;
}

bool TableHandle::Write() { return _AdoWriteRcd(area_) != 0; }

}  // namespace zandrik
