// A function catalogue of a given size, for tests that register many entries: `classes`
// classes ("class<c>", described "c<c>"), each of `plugins` plug-ins numbered on from 1 across
// the classes ("plugin<id>", described "P<id>", ID <id>), each of `entries` menu entries
// ("entry<e>", ID <e> from 1). Every entry is registered, under its own plug-in node.
#pragma once

#include <string>

namespace zandrik::testing {

std::string GeneratedCatalogue(int classes, int plugins, int entries);

}  // namespace zandrik::testing
