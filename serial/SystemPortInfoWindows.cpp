// The port's details from the device manager (SetupAPI): its friendly name,
// maker, and for a USB adapter the ids and serial number its instance id
// holds.

#include "serial/SystemPortInfo.h"

#include "serial/ComName.h"
#include "serial/UsbInstanceId.h"
#include "serial/WinPortList.h"

namespace serial {

SystemPortInfo systemPortInfo(const std::string& realDevice, const std::string&)
{
    SystemPortInfo info;
    const auto number = comPortNumber(realDevice);
    if (!number)
        return info;
    const std::string name = "COM" + std::to_string(*number);
    for (const WinPort& port : setupApiPorts()) {
        if (port.name != name)
            continue;
        info.known = true;
        info.manufacturer = port.manufacturer;
        info.product = port.friendlyName;
        const UsbIds ids = usbIdsOfInstance(port.instanceId);
        info.serialNumber = ids.serialNumber;
        info.vendorId = ids.vendorId;
        info.productId = ids.productId;
        return info;
    }
    info.known = dosDeviceExists(name) || deviceNameOpens(name);
    return info;
}

} // namespace serial
