// The exit statuses of `zandrik`, the same for every command.
#pragma once

namespace zandrik::cli {

enum ExitStatus : int {
  kExitDone = 0,     // done, or the function is allowed
  kExitRefused = 1,  // the function is refused, or the request names nothing (see each command)
  kExitUsage = 2,    // bad usage: an argument that cannot be taken as it stands
  kExitSetup = 3,    // the setup does not work: settings, data source, table, directory, catalogue
};

}  // namespace zandrik::cli
