// Text arguments of the exported operations: a null text reads as "".
#pragma once

#include <string>

namespace qirra::wk {

inline std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace qirra::wk
