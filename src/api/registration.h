// Registration as _ZandrikInit runs it, with the run's result, which the exported function
// drops: for the library's own tool, which tells people what a run wrote and why it stopped.
#pragma once

#include "catalogue/catalogue_import.h"

namespace zandrik {

// One call of _ZandrikInit, telling `entryDone` (when set) of each menu entry it has passed.
// The XML layer's _com_error leaves it as it leaves _ZandrikInit.
RegistrationResult RunRegistration(const EntryDone& entryDone = {});

}  // namespace zandrik
