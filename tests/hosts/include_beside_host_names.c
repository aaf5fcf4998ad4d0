/* zandrik_c.h in a C host that already has names of its own which the platform of zandrik.h
 * also defines (as <windows.h>, <comdef.h> and a framework define them): the header must
 * include and define none of them. Built as C here and as C++ in the .cc file beside. */
#include "host_names.h"
#include "zandrik_c.h"

int main(void) {
  struct CString text = {"host"};
  HRESULT hr = S_OK;
  AFX_LONG user = 7;
  /* The checker's name is the interface's own; an unbound, null checker is a bad argument. */
  int32_t answer = zandrik_checker_check((zandrik_checker*)0, "REPORT", (int32_t)user);
  return (answer == ZANDRIK_E_ARGUMENT && hr == 0 && text.bytes[0] == 'h') ? 0 : 1;
}
