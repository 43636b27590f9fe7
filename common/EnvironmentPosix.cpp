/*
 * Reads the variable with getenv and treats an unset or an empty value alike as none.
 */
#include "common/Environment.h"

#include <cstdlib>

namespace common {

std::optional<std::string> environmentValue(const char* name)
{
    if (const char* value = std::getenv(name); value && *value)
        return std::string(value);
    return std::nullopt;
}

} // namespace common
