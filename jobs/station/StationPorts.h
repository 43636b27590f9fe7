#pragma once
// The ports of a run with several units, each once, each with its device.

#include <functional>
#include <string>
#include <vector>

struct StationPort {
    std::string given; // as typed: a number or a device path
    std::string device;
    std::string label; // the device's own name, for prefixes and capture files
};

// The ports as given, each with its device; an error names a port that
// stands for no device, or a device given twice, whatever its paths.
std::vector<StationPort> resolveStationPorts(const std::vector<std::string>& given,
                                             const std::function<std::string(int)>& deviceOf, std::string& error);

// What every front end says of a port whose device is not there.
std::string absentPortText(const StationPort& port);
