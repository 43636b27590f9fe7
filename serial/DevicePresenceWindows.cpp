/*
 * Reduces any COM name to COMn, then tries dosDeviceExists, deviceNameOpens and the setupApiPorts
 * list in turn; a name that is no COM port is never present.
 */
#include "serial/DevicePresence.h"

#include "serial/ComName.h"
#include "serial/WinPortList.h"

#include <algorithm>

namespace serial {

bool devicePresent(const std::string& device)
{
    const auto number = comPortNumber(device);
    if (!number)
        return false;
    const std::string name = "COM" + std::to_string(*number);
    if (dosDeviceExists(name) || deviceNameOpens(name))
        return true;
    const std::vector<WinPort> ports = setupApiPorts();
    return std::any_of(ports.begin(), ports.end(), [&](const WinPort& p) { return p.name == name; });
}

} // namespace serial
