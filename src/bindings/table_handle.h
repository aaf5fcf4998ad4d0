// Owner of one table handle (CWorkArea*) of the data-access library, with the typed calls on
// it. The only code of the library that reaches the library's tables.
//
// Closing: a TableHandle makes exactly one _AdoCloseArea call for the handle it holds, by
// Close() or else by its destructor, on every path, exceptions included. The call is made
// also for a handle that did not open and for null, which the data-access library accepts.
// A default-constructed TableHandle holds null that no Open gave; a moved-from one holds
// nothing and closes nothing.
//
// Calls on a handle that did not open (or on null) do nothing and answer "no" (false). Texts are
// NUL-terminated code page 936 bytes.
#pragma once


#include "qirra/cstring.h"

class CWorkArea;

namespace zandrik {

class TableHandle {
 public:
  TableHandle() noexcept = default;
  // Opens `table` of the data source `dsn`. Whether it opened is told only by IsOpen().
  static TableHandle Open(const char* dsn, const char* table);

  TableHandle(TableHandle&& other) noexcept;
  // Closes the held handle first, then takes over `other`'s.
  TableHandle& operator=(TableHandle&& other) noexcept;
  TableHandle(const TableHandle&) = delete;
  TableHandle& operator=(const TableHandle&) = delete;
  ~TableHandle();

  // Closes the held handle once; later calls do nothing.
  void Close() noexcept;
  // Closes the handle that an earlier Open gave, then opens `table` of `dsn` anew. The null
  // of a default-constructed TableHandle was never opened, so nothing is closed for it.
  void Reopen(const char* dsn, const char* table);

  CWorkArea* get() const noexcept { return area_; }

  bool IsOpen() const;
  // Selects the rows that satisfy `filter`; the first becomes the current row. False when
  // the selection failed (a read failed, or the filter is outside the grammar).
  bool Select(const char* filter);
  // True when there is no current row.
  bool IsEof() const;
  // The current row's value of `column` into `out`, which the caller empties first; `out`
  // stays as it was when nothing can be read.
  void ReadField(const CString& column, CString& out);

  // Writing a row: AddNew (a new row) or Edit (the current row), then SetField for each
  // column, then Write, which stores the row. Each is false when the data-access library
  // answers that it failed.
  bool AddNew();
  bool Edit();
  bool SetField(const char* column, const CString& value);
  bool Write();

 private:
  explicit TableHandle(CWorkArea* area) noexcept : area_(area), fromOpen_(true) {}

  CWorkArea* area_ = nullptr;
  bool fromOpen_ = false;  // area_ was given by an Open
  bool closed_ = false;    // the close call was made (or the handle moved away)
};

}  // namespace zandrik
