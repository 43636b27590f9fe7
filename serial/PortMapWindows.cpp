// The port list of a Windows system: the COM ports of the device manager,
// or, where it lists none (Wine), those of the DOS device table.

#include "serial/PortMap.h"

#include "serial/ComName.h"
#include "serial/DevicePresence.h"
#include "serial/SystemPortInfo.h"
#include "serial/WinPortList.h"

namespace serial {

std::vector<std::string> PortMap::systemSerialDevices()
{
    std::vector<std::string> names;
    for (const WinPort& port : setupApiPorts())
        names.push_back(port.name);
    return names.empty() ? dosDeviceComNames() : names;
}

DeviceDetails PortMap::details(const std::string& device)
{
    DeviceDetails result;
    if (device.empty() || !devicePresent(device))
        return result;
    result.present = true;
    addSystemInfo(result, systemPortInfo(device));
    return result;
}

// Port N is COMN, as the user knows it from the device manager.
std::string PortMap::defaultDevice(int number, const std::vector<std::string>&)
{
    return number >= 1 ? "COM" + std::to_string(number) : std::string();
}

bool isDevicePathText(const std::string& text)
{
    return comPortNumber(text).has_value();
}

} // namespace serial
