// Windows port names and USB instance ids: plain text rules, checked on
// every platform.

#include "serial/ComName.h"
#include "serial/UsbInstanceId.h"

#include <gtest/gtest.h>

namespace {

TEST(ComName, NamesTheUserTypesAndWhatOpensThem)
{
    struct Case {
        const char* name;
        int number; // 0: no COM port name
        const char* path;
    };
    for (const Case& c : {Case{"COM6", 6, "\\\\.\\COM6"}, Case{"com6", 6, "\\\\.\\COM6"},
                          Case{"Com10", 10, "\\\\.\\COM10"}, Case{"\\\\.\\COM12", 12, "\\\\.\\COM12"},
                          Case{"\\\\.\\com3", 3, "\\\\.\\COM3"}, Case{"COM256", 256, "\\\\.\\COM256"},
                          Case{"COM257", 0, ""}, Case{"COM0", 0, ""}, Case{"COM06", 0, ""}, Case{"COMx", 0, ""},
                          Case{"COM", 0, ""}, Case{"COM6:", 0, ""}, Case{" COM6", 0, ""}, Case{"LPT1", 0, ""},
                          Case{"6", 0, ""}, Case{"/dev/ttyUSB0", 0, ""}, Case{"\\\\?\\COM6", 0, ""},
                          Case{"", 0, ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serial::comPortNumber(c.name).value_or(0), c.number);
        EXPECT_EQ(serial::comDevicePath(c.name), c.path);
    }
}

TEST(UsbInstanceId, TellsTheAdaptersIdsAndSerialNumber)
{
    struct Case {
        const char* id;
        const char* vendor;
        const char* product;
        const char* serialNumber;
    };
    for (const Case& c : {
             Case{"USB\\VID_0403&PID_6001\\A10K1234", "0403", "6001", "A10K1234"},
             Case{"usb\\vid_10c4&pid_ea60\\0001", "10c4", "ea60", "0001"},
             // FTDI's own driver adds the port's letter to the chip's serial.
             Case{"FTDIBUS\\VID_0403+PID_6001+A10K1234A\\0000", "0403", "6001", "A10K1234"},
             // Made up by the system (no serial in the chip), or one interface
             // of a composite device: the ids without a serial number.
             Case{"USB\\VID_1A86&PID_7523\\5&2A0C4F2&0&3", "1a86", "7523", ""},
             Case{"USB\\VID_2341&PID_0043&MI_00\\6&1234&0&0000", "2341", "0043", ""},
             Case{"ACPI\\PNP0501\\1", "", "", ""}, Case{"ROOT\\PORTS\\0000", "", "", ""},
             Case{"USB\\VID_04X3&PID_6001\\A1", "", "", ""}, Case{"", "", "", ""}}) {
        SCOPED_TRACE(c.id);
        const serial::UsbIds ids = serial::usbIdsOfInstance(c.id);
        EXPECT_EQ(ids.vendorId, c.vendor);
        EXPECT_EQ(ids.productId, c.product);
        EXPECT_EQ(ids.serialNumber, c.serialNumber);
    }
}

} // namespace
