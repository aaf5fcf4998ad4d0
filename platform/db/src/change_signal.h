// The change signal of a PostgreSQL data source (`changes = notify`): what PostgreSQL gives in
// place of SQLite's commit mark. Internal to qirra_db.
//
// init-db puts a statement-level trigger on every table it makes (WatchChangesSql): each
// statement that inserts, updates, deletes or truncates bumps the counter qirra_change_count
// and sends a notice on the channel qirra_changes, which the server delivers when (and only
// when) its transaction commits.
//
// Each process keeps one listening session per server, database and credentials (a
// ChangeListener, shared by every connection to them). A listener's mark is a number unique in
// the process, which moves with every notice, every new session and every doubt, and never
// comes back. So what was read under a mark and kept is given again only while no notice has
// arrived since, which makes the guarantee: a commit is seen by every read that starts after
// its notice reached the process (in practice one network delay after the commit). There is
// no mark at all (nothing is vouched for, every read asks the server) while
// - the listening session is lost or cannot be made (it is made again at most once a second),
// - a table of the session's schema lacks the trigger (a table made without the setting, or
//   made again since), or the schema has no tables,
// and a doubt moves the mark as a notice would: once a second the listener asks the server
// for the counter and for the shape of the schema's tables (names, columns, types), and a
// counter or shape other than the last seen moves it (a notice missed, a column added).
//
// Asking for a mark costs no lock and no system call of its own: the listening socket is
// watched beside the files (qirra/file_watch.h), so the one look that a call takes at its
// thread's watcher tells whether anything (a notice, the server's farewell, an error) waits on
// it. While nothing does, nobody is reading the session and the look at the server is not due,
// the mark last published stands, read without the lock. Else the caller takes the lock, reads
// what waits (a poll() of the socket), looks at the server when due and publishes the mark
// anew; readers of the session announce themselves (busy_) before they take anything from the
// socket and withdraw after publishing, so a caller that found the socket quiet and nobody
// busy reads a mark that counts everything taken from it. Once a second, one round trip on the
// listening session, which waits no longer than any command of the backend (a stalled server
// gives no mark). Where sockets cannot be watched (Windows), every ask takes the lock and polls.
// Safe to call from many threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "qirra/db.h"

namespace qirra::db::detail {

// The SQL that makes `quotedTable` (a quoted identifier) send the change signal; the counter
// and the trigger function are made with it when missing. Runs in the session's schema.
std::string WatchChangesSql(std::string_view quotedTable);

class ChangeListener {
 public:
  ChangeListener(DataSource source, Credentials credentials);
  ~ChangeListener();
  ChangeListener(const ChangeListener&) = delete;
  ChangeListener& operator=(const ChangeListener&) = delete;

  // The mark now; false when nothing can be vouched for (see above).
  bool Mark(std::uint64_t* mark);

  // The credentials it logs in with (the listeners' index compares passwords with them).
  const Credentials& credentials() const { return credentials_; }

 private:
  bool MarkLocked();
  bool Listening();
  bool Connect();
  // Asks the server whether the schema's tables all send the signal, and for the counter and
  // the schema's shape.
  void Verify();
  void Drop();
  void Publish(bool vouching);

  const DataSource source_;  // without the change signal: the session itself listens
  const Credentials credentials_;
  std::mutex mutex_;
  std::unique_ptr<Connection> session_;
  int generation_ = 0;           // the session's, when it began to listen
  std::uint64_t sessionId_ = 0;  // unique in the process, one for each session made
  std::uint64_t notices_ = 0;
  std::string counter_;  // the counter and the schema's shape as last seen
  std::string shape_;
  std::chrono::steady_clock::time_point verifiedAt_{};
  std::chrono::steady_clock::time_point triedAt_{};
  bool tried_ = false;
  bool vouching_ = false;               // the last Verify found every table sending the signal
  std::uint64_t publishedSession_ = 0;  // what the published mark stands for
  std::uint64_t publishedNotices_ = 0;

  // Read without the lock; written with it held and busy_ raised.
  std::atomic<std::uint64_t> published_{0};  // the mark, 0 while nothing is vouched for
  std::atomic<std::uint64_t> watch_{0};      // the session's socket watched beside the files
  std::atomic<std::int64_t> verifyDue_{0};   // steady-clock ticks at which to look again
  std::atomic<int> busy_{0};                 // callers reading the session or publishing
};

// The listener of `source` with `credentials`, made at first use and kept for the process
// (listener_index.h).
std::shared_ptr<ChangeListener> ListenerFor(const DataSource& source,
                                            const Credentials& credentials);

}  // namespace qirra::db::detail
