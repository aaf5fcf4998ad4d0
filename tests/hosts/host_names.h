/* Stand-ins of the names that a Windows host's own headers define, as MFC/ATL (CString),
 * <comdef.h> (_com_error), <winerror.h> (S_OK, E_FAIL) and a framework (AFX_LONG) define them,
 * each of a shape unlike the platform's: a clash with zandrik_c.h would not compile. */
#ifndef HOST_NAMES_H
#define HOST_NAMES_H

typedef long HRESULT;
#define S_OK ((HRESULT)0L)
#define E_FAIL ((HRESULT)0x80004005L)
typedef long AFX_LONG;

#ifdef __cplusplus
#include <cstdint>
#include <cstring>
class CString {
 public:
  explicit CString(const char* text) : text_(text) {}
  int GetLength() const { return static_cast<int>(std::strlen(text_)); }

 private:
  const char* text_;
};
class _com_error {
 public:
  explicit _com_error(HRESULT hr) : hr_(hr) {}
  HRESULT Error() const { return hr_; }

 private:
  HRESULT hr_;
};
#else
struct CString {
  const char* bytes;
};
#endif

#endif /* HOST_NAMES_H */
