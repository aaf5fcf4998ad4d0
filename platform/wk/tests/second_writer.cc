// A second writer for the tests that need one in another process. It binds a directory handle
// to the data source "wk" of the registry that QIRRA_CONFIG_DIR names, as the login in
// ZANDRIK_WK_LOGIN with the password in ZANDRIK_WK_PASSWORD (kept off the command line), and:
//   second_writer generate PARENT COUNT FILE
//     generates COUNT codes under PARENT and writes them to FILE, one a line (an empty line
//     for a failed generation); exits 0 once they are written;
//   second_writer draw-and-die
//     misses the key K, draws a code under P and is killed before it adds the node, as by
//     SIGKILL (exit status 137 on Windows); exits 1 when the code drawn is not P000001.
#include <cstdlib>
#include <fstream>
#include <string>

#include "qirra/os.h"
#include "qirra/wk.h"
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

[[noreturn]] void DieAtOnce() {
#if defined(_WIN32)
  TerminateProcess(GetCurrentProcess(), 128 + 9);
#else
  kill(getpid(), SIGKILL);
#endif
  std::_Exit(2);
}

int Generate(CGroupUserObj* handle, const char* parent, int count, const char* file) {
  std::ofstream out(file, std::ios::binary);  // "\n" line ends on Windows too
  for (int i = 0; i < count; ++i) {
    char code[80] = {};
    _wkGenerateMaxCode(handle, parent, code, sizeof(code));
    out << code << '\n';
  }
  out.close();
  return out ? 0 : 1;
}

int DrawAndDie(CGroupUserObj* handle) {
  GroupInfo found;
  _wkGetGroupInfo(handle, WK_BY_WORKFLOWID, "K", 0, &found);
  char code[80] = {};
  _wkGenerateMaxCode(handle, "P", code, sizeof(code));
  if (std::string(code) != "P000001") return 1;
  DieAtOnce();
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (!(command == "generate" && argc == 5) && !(command == "draw-and-die" && argc == 2)) return 2;
  std::string login = qirra::os::GetEnv("ZANDRIK_WK_LOGIN").value_or("");
  std::string password = qirra::os::GetEnv("ZANDRIK_WK_PASSWORD").value_or("");
  CGroupUserObj* handle = _wkCreateGroupUserObj();
  _wkSetGroupUserDsnLogPsw(handle, "wk", login.c_str(), password.c_str());
  int status = command == "generate" ? Generate(handle, argv[2], std::atoi(argv[3]), argv[4])
                                     : DrawAndDie(handle);
  _wkDeleteGroupUserObj(handle);
  return status;
}
