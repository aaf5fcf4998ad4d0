// A file name as datasources.ini holds it, as the platform's path text. Internal to qirra_db;
// registry_path_posix.cc and registry_path_win.cc.
//
// The registry is code page 936 text, its paths too, on every system, so that one settings
// folder serves Linux and Windows alike. On Windows that is the platform's path text as it
// stands. On POSIX, where names are the bytes the system keeps (UTF-8), it is converted; a
// name that is valid UTF-8 and not plain ASCII is taken as UTF-8 as it stands, which is how
// setup wrote paths before they were code page 936 text (such a name is flagged, so that
// doctor can say how to write it anew).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qirra::db::detail {

// The platform's path text for `written`; nullopt when it is no code page 936 text (nor, on
// POSIX, UTF-8). `*utf8` tells whether it was taken as UTF-8.
std::optional<std::string> PathFromRegistry(std::string_view written, bool* utf8);

}  // namespace qirra::db::detail
