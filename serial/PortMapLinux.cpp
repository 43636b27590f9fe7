// The port list of a Linux system: the serial devices under /dev, and what
// sysfs and /dev/serial/by-id tell of each.

#include "serial/PortMap.h"

#include "serial/LowLatency.h"
#include "serial/SystemPortInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace serial {

namespace {

// "ttyUSB10" after "ttyUSB9".
bool naturalLess(const std::string& a, const std::string& b)
{
    // Splits a name at its first digit into the text before it and the number from there, -1 when
    // there is none: "ttyUSB9" gives (ttyUSB, 9) and "ttyUSB10" gives (ttyUSB, 10), so 9 sorts
    // first.
    auto split = [](const std::string& s) {
        auto digits = s.find_first_of("0123456789");
        std::string head = s.substr(0, digits);
        long number = digits == std::string::npos ? -1 : std::atol(s.c_str() + digits);
        return std::make_pair(head, number);
    };
    return split(a) < split(b);
}

} // namespace

std::vector<std::string> PortMap::systemSerialDevices()
{
    namespace fs = std::filesystem;
    std::vector<std::string> result;
    // One pass over /dev per prefix keeps the groups in USB, ACM, on-board order; a digit must
    // follow the prefix, so ttyS alone is left out.
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::string> group;
        std::error_code ec;
        // An unopenable /dev sets ec and gives an empty group.
        for (const auto& entry : fs::directory_iterator("/dev", ec)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.size() > std::string(prefix).size() &&
                std::isdigit(static_cast<unsigned char>(name[std::string(prefix).size()])))
                group.push_back(name);
        }
        std::sort(group.begin(), group.end(), naturalLess);
        for (const auto& name : group)
            result.push_back("/dev/" + name);
    }
    return result;
}

DeviceDetails PortMap::details(const std::string& device)
{
    DeviceDetails result;
    if (device.empty())
        return result;
    std::error_code ec;
    // canonical follows links, so a by-id path also finds the ttyUSB name for the latency timer;
    // if it fails, the device counts as absent.
    const std::filesystem::path real = std::filesystem::canonical(device, ec);
    if (ec)
        return result;
    result.present = true;
    result.latencyTimerMs = adapterLatencyMs(real.filename().string());
    for (const auto& entry : std::filesystem::directory_iterator("/dev/serial/by-id", ec)) {
        std::error_code linkError;
        // The first link resolving to the same device is kept.
        if (std::filesystem::canonical(entry.path(), linkError) == real && !linkError) {
            result.byIdPath = entry.path().string();
            break;
        }
    }
    addSystemInfo(result, systemPortInfo(real.string()));
    return result;
}

std::string PortMap::defaultDevice(int number, const std::vector<std::string>& systemDevices)
{
    // Numbers are 1-based into the list; beyond its end there is no default.
    if (number < 1 || static_cast<std::size_t>(number) > systemDevices.size())
        return {};
    return systemDevices[static_cast<std::size_t>(number - 1)];
}

bool isDevicePathText(const std::string& text)
{
    // Any absolute path counts.
    return !text.empty() && text[0] == '/';
}

} // namespace serial
