/*
 * Maps port numbers 1 to 9 to devices and to words for them. resolve asks the FLASHUPLOAD_COMn
 * variable first (the process's own or the given map), then comports.txt in programDir, then
 * defaultDevice over the device list taken at construction, and records which one answered.
 * comports.txt is read afresh on each resolve and settingsNote, so edits count at once, and all
 * reads it nine times.
 */
#include "serial/PortMap.h"

#include "common/SafeFile.h"
#include "serial/SystemPortInfo.h"

#include <cstdlib>
#include <sstream>

namespace serial {

void addSystemInfo(DeviceDetails& details, const SystemPortInfo& info)
{
    // Copies the system's fields only; present, byIdPath and latencyTimerMs are left as they were.
    details.known = info.known;
    details.manufacturer = info.manufacturer;
    details.product = info.product;
    details.serialNumber = info.serialNumber;
    details.vendorId = info.vendorId;
    details.productId = info.productId;
}

namespace {

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    std::size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}

} // namespace

// The system device list is taken once here, so the default for a number does not follow devices
// plugged in later.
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
    // With product P, maker M and serial S this gives "P, maker M, serial S"; with none of them,
    // "serial port".
    return text.empty() ? "serial port" : text;
}

PortMapping PortMap::resolve(int number) const
{
    PortMapping m;
    m.number = number;
    std::string key = "FLASHUPLOAD_COM" + std::to_string(number);
    if (useProcessEnvironment) {
        // An empty variable counts as unset and falls through to comports.txt.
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
        // Lines are key = value with spaces or tabs around both; lines without = are skipped, and
        // a later line for the same number wins over an earlier one.
        if (trim(line.substr(0, eq)) == std::to_string(number))
            found = trim(line.substr(eq + 1));
    }
    if (!found.empty()) {
        m.device = found;
        m.source = "comports.txt";
        return m;
    }
    if (std::string device = defaultDevice(number, devices); !device.empty()) {
        m.device = std::move(device);
        m.source = "system";
    }
    return m;
}

std::string PortMap::settingsNote() const
{
    // programDir is joined without a separator, so it must end in one.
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
    // Only one digit counts: "10" or "0" is no port number.
    return text.size() == 1 && text[0] >= '1' && text[0] <= '9';
}

} // namespace serial
