// The data-access library: data sources by name and their tables through table handles.
//
// Contract for every operation:
// - Texts are NUL-terminated code page 936 bytes; a null text reads as "".
// - A `CWorkArea*` comes from _AdoOpenFileArea and is released by _AdoCloseArea, which
//   accepts null and handles that did not open. Every other operation on a null handle or a
//   handle that did not open does nothing and answers 0.
// - Results are 1 for success (or "yes"), 0 for failure (or "no"); nothing throws for a
//   database failure, nothing is logged.
// - The row filter is parsed, never pasted into SQL. Grammar (keywords in any case):
//     filter     := "" | comparison { "and" comparison }
//     comparison := COLUMN "=" "'" text "'"     ('' inside the literal stands for one ')
//   Column names must be columns of the table. "" selects every row. A filter outside the
//   grammar selects nothing. Values are bound to a prepared statement.
// - Values are stored and read as text.
#pragma once

#include "qirra/cstring.h"

class CWorkArea;  // opaque table handle

// Connection information of a data source. The caller constructs it; _AdoGetConnectionInfo
// fills it. The destructor wipes the password.
class QIRRA_ADO_API CDbConnection {
 public:
  CDbConnection();
  virtual ~CDbConnection();
  CDbConnection(const CDbConnection&) = delete;
  CDbConnection& operator=(const CDbConnection&) = delete;

  char m_dsn[256];       // the data source's name
  char m_login[128];     // the login to bind with ("" for SQLite)
  char m_password[128];  // the password ("" for SQLite)
};

// The kind of the named data source: the registry's `kind`, 0 for an unknown name.
QIRRA_ADO_API int _AdoGetDbType(const char* dsn);

// Fills `connection` for `dsn`; 0, with every text of `connection` emptied, when the name is
// unknown, its password cannot be read or a text does not fit its field.
QIRRA_ADO_API int _AdoGetConnectionInfo(const char* dsn, CDbConnection* connection, int mode);

// A table handle. It is open only when the data source and the table exist; a handle that
// did not open must still be closed. Null only when no memory can be had.
QIRRA_ADO_API CWorkArea* _AdoOpenFileArea(const char* dsn, const char* table);
QIRRA_ADO_API int _AdoIsOpenArea(CWorkArea* area);

// Selects the rows that satisfy `filter`; the first selected row becomes current.
QIRRA_ADO_API int _AdoGetRecordset(CWorkArea* area, const char* filter, int mode);
// 1 when there is no current row; so also 1 for a null handle or one that did not open.
QIRRA_ADO_API int _AdoRcdIsEof(CWorkArea* area);
// Moves to the next selected row (beyond the named operations; the CLI uses it). Selected
// rows come in the order they were added; after a write, the selection goes on from the
// written row. 0, with no current row, when there is none.
QIRRA_ADO_API int _AdoMoveNext(CWorkArea* area);

// Starts a new row / starts changing the current row; fields are then set and written.
QIRRA_ADO_API int _AdoAddNewRcd(CWorkArea* area);
QIRRA_ADO_API int _AdoEditRcd(CWorkArea* area);
QIRRA_ADO_API int _AdoSetField(CWorkArea* area, CString column, CString value);
// Stores the started row in one transaction; an edit changes exactly the current row.
QIRRA_ADO_API int _AdoWriteRcd(CWorkArea* area);

// Puts the current row's value of `column` into `out`; `out` is left unchanged when nothing
// can be read (no current row, unknown column). `defaultValue` is not used.
QIRRA_ADO_API int _AdoGetField(CWorkArea* area, CString column, CString& out,
                               const char* defaultValue);

QIRRA_ADO_API int _AdoCloseArea(CWorkArea* area);

// Administration (the CLI's, never the library's): creates `table` with text columns where it
// is missing, unique on `uniqueColumns`, creating an SQLite database file where needed.
// Names must be identifiers ([A-Za-z_][A-Za-z0-9_]*). 1 on success.
QIRRA_ADO_API int _AdoCreateTextTable(const char* dsn, const char* table,
                                      const char* const* columns, int columnCount,
                                      const char* const* uniqueColumns, int uniqueCount);

// Debugging: table handles made and not yet closed, in this process.
QIRRA_ADO_API int _AdoLiveAreaCount();
