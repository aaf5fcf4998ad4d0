// Table handles: opening, closing, the live-handle count.
#include <new>

#include "qirra/ado.h"
#include "qirra/no_throw.h"
#include "work_area.h"

CWorkArea* _AdoOpenFileArea(const char* dsn, const char* table) {
  CWorkArea* area = new (std::nothrow) CWorkArea();
  if (area == nullptr) return nullptr;
  // A handle that failed to open is still returned: the caller learns it through
  // _AdoIsOpenArea and closes it like any other.
  qirra::AnswerOrFailure(0, [&] {
    CWorkArea::InCall holding(*area);
    return area->Open(dsn != nullptr ? dsn : "", table != nullptr ? table : "") ? 1 : 0;
  });
  return area;
}

int _AdoIsOpenArea(CWorkArea* area) {
  if (area == nullptr) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    CWorkArea::InCall holding(*area);
    return area->Available() ? 1 : 0;
  });
}

int _AdoCloseArea(CWorkArea* area) {
  delete area;
  return 1;
}

int _AdoLiveAreaCount() { return CWorkArea::LiveCount(); }
