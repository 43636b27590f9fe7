#include "serial/PortMap.h"

#include "common/SafeFile.h"
#include "serial/LowLatency.h"
#include "serial/SystemPortInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace serial {

namespace {

// "ttyUSB10" after "ttyUSB9".
bool naturalLess(const std::string& a, const std::string& b)
{
    auto split = [](const std::string& s) {
        auto digits = s.find_first_of("0123456789");
        std::string head = s.substr(0, digits);
        long number = digits == std::string::npos ? -1 : std::atol(s.c_str() + digits);
        return std::make_pair(head, number);
    };
    return split(a) < split(b);
}

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    std::size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}

} // namespace

PortMap::PortMap(std::string programDir)
    : programDir(std::move(programDir)), devices(systemSerialDevices()), useProcessEnvironment(true)
{
}

PortMap::PortMap(std::string programDir, std::map<std::string, std::string> environment,
                 std::vector<std::string> systemDevices)
    : programDir(std::move(programDir)), environment(std::move(environment)), devices(std::move(systemDevices)),
      useProcessEnvironment(false)
{
}

std::vector<std::string> PortMap::systemSerialDevices()
{
    namespace fs = std::filesystem;
    std::vector<std::string> result;
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::string> group;
        std::error_code ec;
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
    const std::filesystem::path real = std::filesystem::canonical(device, ec);
    if (ec)
        return result;
    result.present = true;
    result.latencyTimerMs = adapterLatencyMs(real.filename().string());
    for (const auto& entry : std::filesystem::directory_iterator("/dev/serial/by-id", ec)) {
        std::error_code linkError;
        if (std::filesystem::canonical(entry.path(), linkError) == real && !linkError) {
            result.byIdPath = entry.path().string();
            break;
        }
    }
    const SystemPortInfo info = systemPortInfo(real.string());
    result.known = info.known;
    result.manufacturer = info.manufacturer;
    result.product = info.product;
    result.serialNumber = info.serialNumber;
    return result;
}

std::string PortMap::describe(const std::string& device)
{
    return device.empty() ? "" : describe(details(device));
}

std::string PortMap::describe(const DeviceDetails& d)
{
    if (!d.present)
        return "not present";
    if (!d.known)
        return "serial device";
    std::string text = d.product;
    auto add = [&text](const std::string& part, const char* label) {
        if (part.empty())
            return;
        if (!text.empty())
            text += ", ";
        text += label + part;
    };
    add(d.manufacturer, "maker ");
    add(d.serialNumber, "serial ");
    return text.empty() ? "serial port" : text;
}

PortMapping PortMap::resolve(int number) const
{
    PortMapping m;
    m.number = number;
    std::string key = "FLASHUPLOAD_COM" + std::to_string(number);
    if (useProcessEnvironment) {
        if (const char* value = std::getenv(key.c_str()); value && *value) {
            m.device = value;
            m.source = "environment";
            return m;
        }
    } else if (auto it = environment.find(key); it != environment.end() && !it->second.empty()) {
        m.device = it->second;
        m.source = "environment";
        return m;
    }
    // A FIFO, device or oversized file there counts as no file (settingsNote
    // tells why); it is never waited on or read whole.
    const common::SmallFile file = common::readSmallFile(programDir + "comports.txt");
    std::istringstream lines(file.text);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        line = trim(line);
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (trim(line.substr(0, eq)) == std::to_string(number))
            found = trim(line.substr(eq + 1));
    }
    if (!found.empty()) {
        m.device = found;
        m.source = "comports.txt";
        return m;
    }
    if (number >= 1 && static_cast<std::size_t>(number) <= devices.size()) {
        m.device = devices[static_cast<std::size_t>(number - 1)];
        m.source = "system";
    }
    return m;
}

std::string PortMap::settingsNote() const
{
    const std::string path = programDir + "comports.txt";
    const common::SmallFile file = common::readSmallFile(path);
    if (file.ok() || file.missing())
        return {};
    return "Cannot read " + path + ": " + file.failure + "; it is ignored";
}

std::vector<PortMapping> PortMap::all() const
{
    std::vector<PortMapping> result;
    for (int n = 1; n <= 9; ++n)
        result.push_back(resolve(n));
    return result;
}

bool isPortNumberText(const std::string& text)
{
    return text.size() == 1 && text[0] >= '1' && text[0] <= '9';
}

bool isDevicePathText(const std::string& text)
{
    return !text.empty() && text[0] == '/';
}

} // namespace serial
