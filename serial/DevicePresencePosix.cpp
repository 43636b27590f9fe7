/*
 * Present means the path exists; a filesystem error counts as absent.
 */
#include "serial/DevicePresence.h"

#include <filesystem>

namespace serial {

bool devicePresent(const std::string& device)
{
    std::error_code error;
    return std::filesystem::exists(device, error);
}

} // namespace serial
