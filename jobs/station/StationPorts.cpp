#include "jobs/station/StationPorts.h"

#include "serial/PortMap.h"
#include "serial/SameDevice.h"

std::vector<StationPort> resolveStationPorts(const std::vector<std::string>& given,
                                             const std::function<std::string(int)>& deviceOf, std::string& error)
{
    std::vector<StationPort> ports;
    for (const std::string& text : given) {
        StationPort port{text, text, {}};
        if (serial::isPortNumberText(text)) {
            port.device = deviceOf(std::stoi(text));
            if (port.device.empty()) {
                error = "port " + text + " stands for no device (see flashupload-cli ports)";
                return {};
            }
        } else if (!serial::isDevicePathText(text)) {
            error = "port " + text + ": give a number 1 to 9 or a device path";
            return {};
        }
        for (const StationPort& earlier : ports) {
            // Two jobs on one line would talk over each other.
            if (serial::sameDevice(earlier.device, port.device)) {
                if (earlier.given == text)
                    error = "port " + text + " is given twice";
                else if (earlier.device == port.device)
                    error = "port " + text + " is " + port.device + ", given already as " + earlier.given;
                else
                    error = "ports " + earlier.given + " and " + text + " are the same device";
                return {};
            }
        }
        // Its name without folders, or without \\.\ on Windows: it names
        // capture files too.
        port.label = port.device.substr(port.device.find_last_of("/\\") + 1);
        ports.push_back(std::move(port));
    }
    // Two folders can hold devices of the same name; the label must still
    // tell them apart, in the output and in the capture file names.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (ports[j].label == ports[i].label) {
                ports[i].label += "-" + std::to_string(i + 1);
                break;
            }
        }
    }
    return ports;
}

std::string absentPortText(const StationPort& port)
{
    return "Port " + port.device + " is not present; waiting for it";
}
