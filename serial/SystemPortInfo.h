#pragma once
// What the system tells of a serial device: whether it is a port it knows,
// and for a USB adapter its maker, product and serial number.

#include <string>

namespace serial {

struct SystemPortInfo {
    bool known = false; // the system has a device behind the name
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    // A USB adapter's ids in four lower-case hex digits, as lsusb shows them.
    std::string vendorId;
    std::string productId;
};

// realDevice has its links resolved (/dev/ttyUSB0); sysRoot is where the
// system's device tree is mounted.
SystemPortInfo systemPortInfo(const std::string& realDevice, const std::string& sysRoot = "/sys");

} // namespace serial
