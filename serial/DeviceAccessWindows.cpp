/*
 * Words for Windows port failures; groups play no part there.
 */
#include "serial/DeviceAccess.h"

#include "serial/ComName.h"
#include "serial/DevicePresence.h"
#include "serial/WinText.h"

namespace serial {

// Windows grants a port to whoever opens it first, not by group.
std::string groupThatMayUse(const std::string&)
{
    return {};
}

std::string portInUseReason(const std::string& device)
{
    const auto number = comPortNumber(device);
    // A COM name in any form is shown as COMn, e.g. \\.\COM12 as COM12; other names are shown as
    // given.
    const std::string name = number ? "COM" + std::to_string(*number) : device;
    return name + " is in use: another program has it open (a terminal, another flasher, a modem manager); "
                  "close that program, then try again";
}

std::string lostDeviceReason(const std::string& device, const std::string& lost)
{
    // A non-empty loss on a port no longer present becomes the ERROR_DEVICE_NOT_CONNECTED message.
    if (!lost.empty() && !device.empty() && !devicePresent(device))
        return systemMessage(ERROR_DEVICE_NOT_CONNECTED);
    return lost;
}

} // namespace serial
