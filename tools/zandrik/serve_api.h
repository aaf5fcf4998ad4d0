// The JSON API of 'zandrik serve' under /api/, which the page uses and a script may use too.
// Each answer has the shape of the tool's --json for the same operation, made by the same
// code; bad input is 400, what is not found 404, a setup that does not work 503, each with
// {error}. Requests are answered one at a time (the directory's handles are not shared between
// threads).
//
//   GET  /api/tree?code=CODE          {node, children: [node]} (each with child_count)
//   GET  /api/search?q=TEXT&limit=N   tree --find's {find, hits}, with total
//   GET  /api/user?user=U             groups --json
//   GET  /api/members?key=K | ?plugin=P&menu=M    members --json
//   GET  /api/users                   users --json
//   GET  /api/explain?user=U&plugin=P&menu=M      explain --json
//   GET  /api/changes?user=U&key=K&since=T&limit=N  log --json (the last N entries)
//   GET  /api/doctor                  doctor --json
//   POST /api/grant, /api/revoke      {user, key} | {user, plugin, menu} | {lines}, and
//                                     preview: true for --dry-run; grant --json's summary
//   POST /api/copy-user               {from, to, exact, preview}; copy-user --json
#pragma once

#include <httplib.h>

#include <string>

#include "serve_guard.h"

namespace zandrik::cli {

void InstallApi(httplib::Server& server);

}  // namespace zandrik::cli
