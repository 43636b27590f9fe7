#pragma once
// The COM ports Windows knows: the device manager's list (SetupAPI), and the
// DOS device names, which is all Wine has for a port that is a link in its
// prefix.

#include <string>
#include <vector>

namespace serial {

struct WinPort {
    std::string name; // COM6
    std::string friendlyName;
    std::string manufacturer;
    std::string instanceId;
};

// The ports present, each once, in the order of their numbers.
std::vector<WinPort> setupApiPorts();
// The COMn names the system's DOS device table holds, in the order of their
// numbers.
std::vector<std::string> dosDeviceComNames();
// Whether the DOS device table has this name (COM6).
bool dosDeviceExists(const std::string& comName);
// Whether \\.\comName opens as a device (for no reading or writing; one
// another program holds counts as there). Wine knows a port made a link in
// its prefix only so.
bool deviceNameOpens(const std::string& comName);

} // namespace serial
