#pragma once
// The database's URL as the user gives it.

#include <string>

namespace records {

// Why a URL may not be used: a password in it (it would be on the command
// line, in the shell's history, in ps), with where it belongs; empty when it
// may.
std::string refusedUrl(const std::string& url);

} // namespace records
