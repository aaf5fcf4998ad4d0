// The file of `zandrik grant --file` and `zandrik revoke --file` (read by ReadWholeInput): one
// change a line, USER PLUGIN MENU or USER KEY (words apart by blanks or tabs), UTF-8; blank lines
// and lines whose first word begins with '#' are skipped.
#pragma once

#include <string>

#include "membership_batch.h"
#include "qirra/wk.h"

namespace zandrik::cli {

// Every line of `text` checked and added to `batch` as a grant (or a revoke) of the node it
// names in the directory of `dsn`, as 'zandrik grant USER (KEY | PLUGIN MENU)' finds it; each
// function is looked up once however many lines name it. Throws at the first bad line, with
// its number and nothing written: a usage error (exit 2) for a line that is not USER and one
// or two words or a bad user id or key, the single grant's refusal (exit 1) for a function that
// is not registered.
void AddChangeLines(CGroupUserObj* directory, const std::string& dsn, const std::string& text,
                    bool grant, MembershipBatch* batch);

}  // namespace zandrik::cli
