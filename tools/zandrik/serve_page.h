// The administrator's page of 'zandrik serve': HTML, CSS and JavaScript held in the binary
// (nothing is fetched from elsewhere). The HTML carries the session's anti-forgery value for
// the script to send with each change; the script inserts every name as text, never as markup.
#pragma once

#include <httplib.h>

#include "serve_guard.h"

namespace zandrik::cli {

// GET / (the page), /page.js and /page.css.
void InstallPage(httplib::Server& server, const ServeGuard& guard);

}  // namespace zandrik::cli
