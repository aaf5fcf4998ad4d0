// zandrik_c.h in a C++ host (an MFC or ATL program) whose own CString, _com_error, S_OK and
// AFX_LONG are defined before it: the header must include and define none of them.
#include "host_names.h"
#include "zandrik_c.h"

int main() {
  CString text("host");
  _com_error error(E_FAIL);
  AFX_LONG user = 7;
  std::int32_t answer = zandrik_checker_check(nullptr, "REPORT", static_cast<std::int32_t>(user));
  return answer == ZANDRIK_E_ARGUMENT && error.Error() == E_FAIL && S_OK == 0 &&
                 text.GetLength() == 4
             ? 0
             : 1;
}
