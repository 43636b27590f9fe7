#include "firmware/FileError.h"

#include <cstring>

namespace firmware {

FileError::FileError(const std::string& action, const std::string& fileName, const std::string& reason)
    : std::runtime_error("Cannot " + action + " " + fileName + ": " + reason), fileName(fileName), reason(reason)
{
}

FileError FileError::fromErrno(const std::string& action, const std::string& fileName, int errorNumber)
{
    return FileError(action, fileName, std::strerror(errorNumber));
}

} // namespace firmware
