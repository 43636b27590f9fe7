/*
 * Reads the variable through the wide-character _wgetenv and converts the value to UTF-8; an unset
 * or empty value gives none.
 */
#include "common/Environment.h"

#include "common/WindowsText.h"

#include <cstdlib>

namespace common {

std::optional<std::string> environmentValue(const char* name)
{
    if (const wchar_t* value = ::_wgetenv(wideText(name).c_str()); value && *value)
        return utf8Text(value);
    return std::nullopt;
}

} // namespace common
