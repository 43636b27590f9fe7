#pragma once
// The environment of the program, as UTF-8 text like every other string it
// keeps (Windows hands out its variables in the ANSI code page otherwise).

#include <optional>
#include <string>

namespace common {

// The value of the variable name; none when it is unset or empty.
std::optional<std::string> environmentValue(const char* name);

} // namespace common
