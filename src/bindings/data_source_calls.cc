/*
 * Forwards data-source questions to the data-access library and turns its nonzero answer into
 * true.
 */
#include "bindings/data_source_calls.h"

#include "qirra/ado.h"

namespace zandrik {

int DataSourceKind(const char* dsn) { return _AdoGetDbType(dsn); }

bool FetchConnectionInfo(const char* dsn, CDbConnection& connection) {
  return _AdoGetConnectionInfo(dsn, &connection, 1) != 0;
}

}  // namespace zandrik
