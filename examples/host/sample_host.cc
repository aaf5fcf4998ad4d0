// sample_host: how a plug-in host uses libzandrik, in the four ways the library serves.
//
//   sample_host [--app-dir DIR] USER PLUGIN MENU
//
// 1. Registration in one call: _ZandrikInit reads XMLS/FUN_LIST.XML below the application
//    directory, which is the directory of the host's executable; --app-dir points it at DIR
//    instead, as a host does that keeps its catalogue elsewhere.
// 2. Registration driven by the host: a directory handle, the root node, then one class,
//    plug-in and menu node of the host's own (the function tree only; rows are the import's).
// 3. A single check of USER for menu entry MENU of plug-in PLUGIN.
// 4. The same check through a permission cache object, as a host does that checks many.
//
// Exit status 0 when the two checks agree, 1 when they do not or registration fails.
//
// The data source is the one named in qirraconfig.ini, found in $QIRRA_CONFIG_DIR or the
// current directory. Texts are code page 936 bytes; this sample passes its arguments on as
// they are, so give ASCII plug-in names and menu IDs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qirra/comerror.h"
#include "qirra/module.h"
#include "qirra/wk.h"
#include "zandrik.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: sample_host [--app-dir DIR] USER PLUGIN MENU\n");
  return 2;
}

// 1. The host's executable lies in its application directory; a host that keeps its
//    catalogue elsewhere says where, for the thread that registers.
bool RegisterCatalogue(const char* appDir) {
  std::string moduleFile =
      appDir != nullptr ? std::string(appDir) + AfxPathSeparator() + "sample_host" : "";
  AfxModuleFileNameScope module(appDir != nullptr ? moduleFile.c_str() : nullptr);
  try {
    _ZandrikInit();
  } catch (const _com_error& error) {
    // The only exception that the library lets through: the XML layer's.
    std::printf("1. registration stopped: XML error 0x%08X\n",
                static_cast<unsigned>(error.Error()));
    return false;
  }
  std::printf("1. registration: _ZandrikInit done\n");
  return true;
}

// 2. Each call hands back the node's code in its last argument, which becomes the parent code
//    of the next level.
void RegisterHostNodes() {
  CGroupUserObj* tree = _ZandrikInitGruObj();
  if (tree == nullptr) {
    std::printf("2. host-driven registration: no directory handle (no data source, or kind 3)\n");
    return;
  }
  CString code = _ZandrikAddFunRoot(tree);
  // The nodes are told by key, which is what 'zandrik tree' and 'zandrik grant KEY' show.
  std::printf(
      "2. host-driven registration of the nodes keyed HOST-TOOLS, 90 and 9000001: root "
      "node %s",
      code.GetString());
  // Class node: named by nameText ("工具" in code page 936), keyed by altText.
  _ZandrikAddFuntion(tree, 2, "", "HOST-TOOLS", "\xB9\xA4\xBE\xDF", "", code);
  std::printf(", class node %s", code.GetString());
  // Plug-in node: named by altText, keyed by keyText (the plug-in ID); nameText is the
  // plug-in's name.
  _ZandrikAddFuntion(tree, 3, "", "Host tools", "HOSTTOOLS", "90", code);
  std::printf(", plug-in node %s", code.GetString());
  // Menu node: named by nameText, keyed by its function number (90 x 100000 + 1).
  CString menuCode = code;
  _ZandrikAddFuntion(tree, 4, "", "HOSTTOOLS", "About", "9000001", menuCode);
  std::printf(", menu node %s\n", menuCode.GetString());
  _wkDeleteGroupUserObj(tree);
}

// 3.
bool CheckOnce(AFX_LONG user, const char* plugin, const char* menu) {
  bool allowed = _ZandrikFunIsExist(user, plugin, menu) == 1;
  std::printf("3. single check: user %d, %s %s: %s\n", static_cast<int>(user), plugin, menu,
              allowed ? "allowed" : "refused");
  return allowed;
}

// 4.
bool CheckCached(AFX_LONG user, const char* plugin, AFX_LONG menu) {
  CZandrikObj* cache = _FunPvCreate();
  int hasGroups = _FunPvInitObj(cache, user);
  bool allowed = _FunPvIsFunExist(cache, plugin, menu) == 1;
  // Further checks for the same user would cost one row lookup each.
  _FunPvDelete(cache);
  std::printf("4. cache object: user %d (%s), %s %d: %s\n", static_cast<int>(user),
              hasGroups ? "has groups" : "no groups", plugin, static_cast<int>(menu),
              allowed ? "allowed" : "refused");
  return allowed;
}

}  // namespace

int main(int argc, char** argv) {
  const char* appDir = nullptr;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--app-dir") == 0) {
    appDir = argv[2];
    first = 3;
  }
  if (argc - first != 3) return Usage();
  char* end = nullptr;
  // long long: wider than the 32-bit ids on every system, so the range tests can fail.
  long long user = std::strtoll(argv[first], &end, 10);
  if (*end != '\0' || user <= 0 || user > 2147483647LL) return Usage();
  long long menu = std::strtoll(argv[first + 2], &end, 10);
  if (*end != '\0' || menu < -2147483648LL || menu > 2147483647LL) return Usage();

  if (!RegisterCatalogue(appDir)) return 1;
  RegisterHostNodes();
  bool once = CheckOnce(static_cast<AFX_LONG>(user), argv[first + 1], argv[first + 2]);
  bool cached =
      CheckCached(static_cast<AFX_LONG>(user), argv[first + 1], static_cast<AFX_LONG>(menu));
  return once == cached ? 0 : 1;
}
