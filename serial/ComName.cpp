/*
 * Turns COM port names as users type them into a port number and the \\.\COMn path the system
 * opens, by string rules alone so any platform can check them.
 */
#include "serial/ComName.h"

#include <cctype>

namespace serial {

namespace {

// The system numbers its ports up to this.
constexpr int LastComPort = 256;

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<int> comPortNumber(const std::string& name)
{
    const std::size_t start = name.rfind("\\\\.\\", 0) == 0 ? 4 : 0;
    const std::string rest = name.substr(start);
    // Length 4 to 6 leaves one to three digits after COM, and a leading 0 is refused: COM06 and
    // COM0 give none.
    if (!startsWithNoCase(rest, "COM") || rest.size() < 4 || rest.size() > 6 || rest[3] == '0')
        return std::nullopt;
    int number = 0;
    for (std::size_t i = 3; i < rest.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i])))
            return std::nullopt;
        number = number * 10 + (rest[i] - '0');
    }
    // COM999 parses to 999 and is refused here.
    if (number > LastComPort)
        return std::nullopt;
    return number;
}

std::string comDevicePath(const std::string& name)
{
    const std::optional<int> number = comPortNumber(name);
    return number ? "\\\\.\\COM" + std::to_string(*number) : std::string();
}

} // namespace serial
