/*
 * Runs a PostgreSQL server for one object by calling a shell script. The constructor runs "start"
 * and takes the directory, login data and failover string from the export lines the script prints.
 * Later commands, the destructor's "stop" among them, pass that directory back to name the server
 * they mean. Callers read problem() first, since a failed start does not throw.
 */
#include "private_server.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qirra::db::testing {
namespace {

// The value of `name` in the script's output line "export NAME='value'", or "".
std::string Exported(const std::string& output, std::string_view name) {
  std::string prefix = "export " + std::string(name) + "='";
  std::size_t start = output.find(prefix);
  if (start == std::string::npos) return {};
  start += prefix.size();
  std::size_t end = output.find('\'', start);
  // A value without its closing quote counts as missing, so truncated output is not taken for a
  // shorter value.
  return end == std::string::npos ? std::string() : output.substr(start, end - start);
}

// Quoted for the shell.
std::string Script() { return std::string("'") + ZANDRIK_PG_SERVER_SCRIPT + "'"; }

}  // namespace

PrivatePgServer::PrivatePgServer(const std::string& options) {
  std::FILE* pipe = popen((Script() + " start " + options).c_str(), "r");
  if (pipe == nullptr) {
    problem_ = "cannot run " + Script();
    return;
  }
  // Kept whole, because a failure message quotes all of it.
  std::string output;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  dir_ = Exported(output, "ZANDRIK_TEST_PG_DIR");
  server_ = {Exported(output, "ZANDRIK_TEST_PG_CONNINFO"),
             Exported(output, "ZANDRIK_TEST_PG_LOGIN"),
             Exported(output, "ZANDRIK_TEST_PG_PASSWORD_FILE")};
  failoverConninfo_ = Exported(output, "ZANDRIK_TEST_PG_FAILOVER_CONNINFO");
  // A zero exit status is not enough: the values needed later must have been printed too.
  if (status != 0 || dir_.empty() || server_.conninfo.empty() ||
      (options.find("--standby") != std::string::npos && failoverConninfo_.empty()))
    problem_ = Script() + " start failed: " + output;
}

PrivatePgServer::~PrivatePgServer() {
  // Also cleans up after a failed start, if the script got as far as printing its directory.
  if (!dir_.empty()) Run("stop");
}

bool PrivatePgServer::Pause() { return Run("pause"); }

bool PrivatePgServer::Resume() { return Run("resume"); }

bool PrivatePgServer::Stall() { return Run("stall"); }

bool PrivatePgServer::GoOn() { return Run("go-on"); }

bool PrivatePgServer::Promote() { return Run("promote"); }

bool PrivatePgServer::Run(const std::string& command) {
  // The directory comes from the script's own output: a path of mktemp's, without quotes.
  return std::system((Script() + " " + command + " '" + dir_ + "'").c_str()) == 0;
}

}  // namespace qirra::db::testing
