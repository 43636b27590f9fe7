#pragma once
// What a Windows device instance id tells of a USB serial adapter:
// USB\VID_0403&PID_6001\A10K1234, or the FTDI driver's own
// FTDIBUS\VID_0403+PID_6001+A10K1234A\0000. Plain text rules, checked on
// every platform.

#include <string>

namespace serial {

struct UsbIds {
    std::string vendorId; // four hex digits, lower case as lsusb shows them, or empty
    std::string productId;
    std::string serialNumber; // empty when the system made the id up
};

UsbIds usbIdsOfInstance(const std::string& instanceId);

} // namespace serial
