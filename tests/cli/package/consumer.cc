// A tiny host: consumer USER PLUGIN MENU prints allowed or refused, once through the one-shot
// check and once through a cache object, and fails when the two differ.
#include <cstdio>
#include <cstdlib>

#include "qirra/wk.h"
#include "zandrik.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  AFX_LONG user = static_cast<AFX_LONG>(std::atol(argv[1]));
  int once = _ZandrikFunIsExist(user, argv[2], argv[3]);

  CZandrikObj* cache = _FunPvCreate();
  _FunPvInitObj(cache, user);
  int cached = _FunPvIsFunExist(cache, argv[2], static_cast<AFX_LONG>(std::atol(argv[3])));
  _FunPvDelete(cache);

  // The directory's own library is there for a host-driven registration's handle.
  _wkDeleteGroupUserObj(_ZandrikInitGruObj());

  std::puts(once ? "allowed" : "refused");
  return once == cached ? 0 : 1;
}
