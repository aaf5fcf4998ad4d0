// CliError: how a command ends with a message. The message is one line that says what is
// wrong and how to fix it, without the "zandrik: " prefix, which main adds when it prints it
// to stderr; the status is the exit status of the process.
#pragma once

#include <stdexcept>
#include <string>

#include "exit_status.h"

namespace zandrik::cli {

class CliError : public std::runtime_error {
 public:
  CliError(ExitStatus status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  ExitStatus status() const noexcept { return status_; }

 private:
  ExitStatus status_;
};

inline CliError UsageError(const std::string& message) { return CliError(kExitUsage, message); }
inline CliError SetupError(const std::string& message) { return CliError(kExitSetup, message); }

}  // namespace zandrik::cli
