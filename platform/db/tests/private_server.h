// A PostgreSQL server of one test's own, for tests that stop and restart it (which the test
// run's shared server must never be): started with scripts/pg-server, stopped and removed
// when destroyed.
#pragma once

#include <string>

#include "test_backend.h"

namespace qirra::db::testing {

class PrivatePgServer {
 public:
  // Starts a new server (`options`: of scripts/pg-server start, e.g. "--max-connections 6", or
  // "--standby" for a primary and a streaming standby of it);
  // problem() tells whether that worked. Takes a few seconds.
  explicit PrivatePgServer(const std::string& options = "");
  ~PrivatePgServer();
  PrivatePgServer(const PrivatePgServer&) = delete;
  PrivatePgServer& operator=(const PrivatePgServer&) = delete;

  // Empty when the server runs; else why it does not.
  const std::string& problem() const { return problem_; }
  const PgServer& server() const { return server_; }
  // With a standby: both servers in one connection string, the primary first, for a
  // read-write session (target_session_attrs=read-write), as a host is given them.
  PgServer failover() const { return {failoverConninfo_, server_.login, server_.passwordFile}; }

  // Stops the server (its sessions are ended, as at a shutdown) and keeps its data; starts it
  // again on the same port, or continues a stalled one. True when done.
  bool Pause();
  bool Resume();
  // Stops the server's processes with SIGSTOP: connections stay open and nothing answers, as
  // on a hung machine; GoOn continues them (Resume does too). True when done.
  bool Stall();
  bool GoOn();
  // With a standby: makes it a primary (after Pause, a failover). True when done.
  bool Promote();

 private:
  bool Run(const std::string& command);

  std::string problem_;
  std::string dir_;
  PgServer server_;
  std::string failoverConninfo_;
};

}  // namespace qirra::db::testing
