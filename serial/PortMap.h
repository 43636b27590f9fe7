#pragma once
// Which device each port number 1 to 9 stands for on this system.

#include <map>
#include <string>
#include <vector>

namespace serial {

// What the system reports about a serial device, so that a bench can tell
// its cables apart.
struct DeviceDetails {
    bool present = false;
    bool known = false;   // the system lists it as a serial port
    std::string byIdPath; // its link under /dev/serial/by-id, if any
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    std::string vendorId; // a USB adapter's ids, as lsusb shows them
    std::string productId;
    // A USB adapter's latency timer in ms, -1 where the system does not tell it.
    int latencyTimerMs = -1;
};

struct SystemPortInfo;
// Adds what the system tells of the device to details.
void addSystemInfo(DeviceDetails& details, const SystemPortInfo& info);

struct PortMapping {
    int number = 0;
    std::string device;      // empty when nothing stands for the number
    std::string source;      // "environment", "comports.txt" or "system"
    std::string description; // what the system knows of the device
};

class PortMap {
public:
    // programDir holds comports.txt; environment overrides come from the
    // process environment unless a map is given.
    explicit PortMap(std::string programDir);
    PortMap(std::string programDir, std::map<std::string, std::string> environment,
            std::vector<std::string> systemDevices);

    PortMapping resolve(int number) const;
    // Why comports.txt is ignored although it is there (a FIFO, directory,
    // device, a file too large for settings, no permission); empty when it
    // is read or missing.
    std::string settingsNote() const;
    std::vector<PortMapping> all() const;

    // Serial devices present: on Linux in the order USB, ACM, then on-board,
    // each group in natural order; on Windows the COM ports by number.
    static std::vector<std::string> systemSerialDevices();
    // What port number stands for when neither the environment nor
    // comports.txt says: the number-th device present on Linux, COMnumber
    // on Windows.
    static std::string defaultDevice(int number, const std::vector<std::string>& systemDevices);
    static std::string describe(const std::string& device);
    static std::string describe(const DeviceDetails& details);
    static DeviceDetails details(const std::string& device);

private:
    std::string programDir;
    std::map<std::string, std::string> environment;
    std::vector<std::string> devices;
    bool useProcessEnvironment;
};

// A port text is a whole number from 1 to 9 or a device path (on Windows a
// COM port name: COM6, com6, \\.\COM12).
bool isPortNumberText(const std::string& text);
bool isDevicePathText(const std::string& text);

} // namespace serial
