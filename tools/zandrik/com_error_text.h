// How the XML layer's _com_error is told to people: its HRESULT in hex and the framework's
// description, e.g. "HRESULT 0x80004003 (Invalid pointer)".
#pragma once

#include <string>

class _com_error;

namespace zandrik::cli {

std::string DescribeComError(const _com_error& error);

}  // namespace zandrik::cli
