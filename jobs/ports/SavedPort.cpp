#include "jobs/ports/SavedPort.h"

#include "serial/PortMap.h"

std::optional<std::string> SavedPortIn(const std::string& settingsText)
{
    std::optional<std::string> saved;
    std::size_t start = 0;
    while (start < settingsText.size()) {
        std::size_t end = settingsText.find('\n', start);
        if (end == std::string::npos)
            end = settingsText.size();
        const std::string line = settingsText.substr(start, end - start);
        start = end + 1;
        const std::string port = line.substr(0, line.find_first_of(",\r"));
        if (serial::isDevicePathText(port)) {
            saved = port;
            continue;
        }
        const std::string number = line.substr(0, 1);
        saved = serial::isPortNumberText(number) ? number : std::string();
    }
    return saved;
}
