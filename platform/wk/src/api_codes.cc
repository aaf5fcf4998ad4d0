// Code generation for new groups.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "code_sequence.h"
#include "handle.h"
#include "node_write.h"
#include "qirra/no_throw.h"
#include "qirra/wk.h"

namespace wk = qirra::wk;

// Draws through the handle's nodeWrite, so that a following _wkAddGroupInfo with the same code can
// insert the group in the transaction that drew it. Once the buffer check passes, `out` holds an
// empty string unless the call returns 1.
int _wkGenerateMaxCode(CGroupUserObj* handle, const char* parentCode, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = '\0';
  if (handle == nullptr) return 0;
  // Reading stops one byte past the longest parent that can still take a sequence number.
  constexpr std::size_t kLongestParent = wk::kMaxCodeBytes - wk::kSequenceDigits;
  std::string_view parent;
  if (parentCode != nullptr) parent = {parentCode, strnlen(parentCode, kLongestParent + 1)};
  if (parent.size() > kLongestParent) return 0;
  // Counts the digits and the terminator, which the unchecked copy below relies on: a 4-byte
  // parent needs a `size` of at least 11.
  if (parent.size() + wk::kSequenceDigits + 1 > static_cast<std::size_t>(size)) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    std::string code;
    switch (handle->nodeWrite.Draw(handle->Connect(), parent, &code)) {
      case wk::NodeWrite::Drawn::kCode:
        std::memcpy(out, code.c_str(), code.size() + 1);
        return 1;
      case wk::NodeWrite::Drawn::kStale:
        return WK_CODE_STALE;
      case wk::NodeWrite::Drawn::kFailed:
        break;
    }
    return 0;
  });
}
