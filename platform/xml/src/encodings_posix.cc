#include "encodings.h"

namespace qirra::xml {

void RegisterSystemEncodings() {}  // libxml2's iconv serves them

}  // namespace qirra::xml
