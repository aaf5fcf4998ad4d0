// What the tool needs of the operating system beyond the platform's own seam (qirra/os.h):
// its arguments, its standard streams and the bridge between the platform's path text and
// std::filesystem. One header for every system; tool_os_posix.cc or tool_os_win.cc is built.
//
// Text on the tool's terminal side is UTF-8 on every system: arguments arrive as UTF-8, and
// what the tool prints is UTF-8. On Windows that means: arguments are taken from the system's
// UTF-16 command line (not the ANSI one), the standard streams are binary (the bytes written
// are the bytes a pipe or file receives, with "\n" line ends as on Linux, and stdin keeps its
// "\r\n"), and a console is written and read in UTF-16, whatever its code pages.
//
// Paths inside the tool are the platform's path text (the bytes on POSIX, code page 936 on
// Windows, as qirra/os.h takes them). Nothing here throws but memory exhaustion and the usage
// error that PathFromTerminal documents.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zandrik::cli::os {

// Puts the standard streams into the tool's form (see above). Called once, first in main,
// before the other functions here; what it starts for a console ends when the process exits.
void PrepareStreams();

// The program's arguments as UTF-8, argv[0] first. On POSIX they are argv's own bytes (the
// terminal's encoding, UTF-8); on Windows they come from the UTF-16 command line.
std::vector<std::string> Arguments(int argc, char** argv);

// True when stderr is a terminal (a console on Windows), where progress may be drawn.
bool StderrIsTerminal();

// True when reading stdin now would not wait: input is there, or its end is.
bool InputWaits();

// Reads at most `size` bytes of stdin, waiting until some come: how many were read, 0 at its
// end, or -1 with `error` saying why in words.
long ReadInput(char* buffer, std::size_t size, std::string& error);

// A path typed on the terminal (UTF-8) as the platform's path text. Throws a usage error
// (exit 2) naming `what` (e.g. "--app-dir") when the system's names cannot hold it.
std::string PathFromTerminal(std::string_view utf8, std::string_view what);

// The platform's path text as UTF-8 for the terminal and for JSON; never fails (what cannot
// be shown becomes '?').
std::string ShownPath(std::string_view path);

// Commands that a fix tells a person to run, for the system's usual shell (a POSIX shell, or
// cmd.exe on Windows), with the paths quoted for it and shown for the terminal: moving a file
// aside, and making a folder with the folders above it.
std::string MoveCommand(const std::string& from, const std::string& to);
std::string MakeFolderCommand(const std::string& folder);
// A path as one argument of such a command.
std::string QuotedPath(const std::string& path);

// The command that takes write access for others from a file or folder (POSIX only: empty on
// Windows, where OthersMayWrite is never true).
std::string DenyWriteCommand(const std::string& path);

// Whether users other than the owner of `path` and its group may write it (POSIX mode bits;
// false when it cannot be looked at), and taking that write access away (false when that
// failed). On Windows access is an ACL's, which neither looks at: false, and nothing done.
bool OthersMayWrite(const std::string& path);
bool DenyWriteToOthers(const std::string& path);

// Who runs the tool and where, as UTF-8, for the record of changes: the operating system's
// name of the user the process runs as, and the machine's host name; empty when the system
// cannot tell.
std::string UserName();
std::string HostName();

// The platform's path text as datasources.ini holds a path, code page 936 text on every
// system; false when code page 936 cannot hold it.
bool PathInCp936(const std::string& path, std::string& cp936);

// A relative path's text with '/' between its names, which every system takes.
std::string GenericPathText(const std::filesystem::path& relative);

// The platform's path text as a std::filesystem path, and back.
std::filesystem::path FsPath(const std::string& path);
std::string PathText(const std::filesystem::path& path);

}  // namespace zandrik::cli::os
