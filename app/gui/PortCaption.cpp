/*
 * Builds the caption under the port box from what was typed. A port number is looked up in the
 * port map, and a device path is shown as it is; both add the device's description where there is
 * one. Anything else gets a prompt.
 */
#include "app/gui/PortCaption.h"

#include "app/gui/ControlStyle.h"

namespace {

QString deviceWithDescription(const std::string& device)
{
    QString text = "Device: " + fromCoreText(device);
    std::string description = serial::PortMap::describe(device);
    if (!description.empty())
        text += " (" + fromCoreText(description) + ")";
    return text;
}

} // namespace

QString portDeviceText(const std::string& portText, const serial::PortMap& ports)
{
    if (serial::isPortNumberText(portText)) {
        // Takes the first character's value as a digit, e.g. "3" gives 3. A number with no mapped
        // device reads "Device: none found for Com 3".
        serial::PortMapping mapping = ports.resolve(portText[0] - '0');
        if (mapping.device.empty())
            return "Device: none found for Com " + fromCoreText(portText);
        return deviceWithDescription(mapping.device);
    }
    if (serial::isDevicePathText(portText))
        return deviceWithDescription(portText);
    return "Choose a port number from 1 to 9 or type a device path";
}
