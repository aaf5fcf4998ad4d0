// Data sources by name: their kind and their connection information.
#include <optional>
#include <string_view>

#include "qirra/ado.h"
#include "qirra/db.h"
#include "qirra/no_throw.h"
#include "qirra/os.h"

namespace {

// A string_view must not be built from a null pointer, so null is turned into "" first.
std::string_view TextOf(const char* text) { return text != nullptr ? text : ""; }

// Copies `text` into `field` with its terminator; false when it does not fit.
template <std::size_t N>
bool CopyText(char (&field)[N], std::string_view text) {
  // N includes the terminator: a field of 128 takes at most 127 bytes, and a longer text is
  // refused, not cut.
  if (text.size() >= N) return false;
  text.copy(field, text.size());
  field[text.size()] = '\0';
  return true;
}

template <std::size_t N>
void Wipe(char (&field)[N]) {
  qirra::os::Wipe(field, N);
}

void Clear(CDbConnection& connection) {
  Wipe(connection.m_dsn);
  Wipe(connection.m_login);
  Wipe(connection.m_password);
}

}  // namespace

CDbConnection::CDbConnection() { Clear(*this); }

CDbConnection::~CDbConnection() { Clear(*this); }

int _AdoGetDbType(const char* dsn) {
  return qirra::AnswerOrFailure(0, [&] { return qirra::db::DataSourceKind(TextOf(dsn)); });
}

int _AdoGetConnectionInfo(const char* dsn, CDbConnection* connection, int /*mode*/) {
  if (connection == nullptr) return 0;
  // CopyText writes just the text and its terminator, so without this the tail of a longer
  // password from an earlier call would remain behind a shorter one.
  Clear(*connection);
  int filled = qirra::AnswerOrFailure(0, [&] {
    std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource(TextOf(dsn));
    if (!source) return 0;
    std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(*source);
    if (!credentials) return 0;
    bool fits = CopyText(connection->m_dsn, source->name) &&
                CopyText(connection->m_login, credentials->login()) &&
                CopyText(connection->m_password, credentials->password());
    return fits ? 1 : 0;
  });
  // Undoes a partial fill: the name and login may already be copied when the password turns out
  // not to fit.
  if (filled == 0) Clear(*connection);
  return filled;
}
