// What the system's device tree tells of a port, read from a tree made for
// the test in the kernel's layout.

#include "serial/SystemPortInfo.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A USB adapter (its device, interface and tty), a port on the board, and
// a tty without a device behind it (a pseudo-terminal).
class SystemPortInfoTest : public ::testing::Test {
protected:
    TempDir sys;
    SystemPortInfoTest()
    {
        // Its links need rights a Windows user seldom has; the test skips there.
        if (platform::windows)
            return;
        const fs::path root = sys.path();
        const fs::path usb = root / "devices/pci0000:00/usb1/1-2";
        write(usb / "idVendor", "0403\n");
        write(usb / "idProduct", "6001\n");
        write(usb / "manufacturer", "FTDI\n");
        write(usb / "product", "FT232R USB UART\n");
        write(usb / "serial", "A50285BI\n");
        fs::create_directories(usb / "1-2:1.0/ttyUSB0/tty/ttyUSB0");
        fs::create_directories(root / "devices/platform/serial8250/tty/ttyS0");
        fs::create_directories(root / "devices/virtual/tty/ptmx");
        fs::create_directories(root / "class/tty/ttyUSB0");
        fs::create_directory_symlink(usb / "1-2:1.0/ttyUSB0", root / "class/tty/ttyUSB0/device");
        fs::create_directories(root / "class/tty/ttyS0");
        fs::create_directory_symlink(root / "devices/platform/serial8250", root / "class/tty/ttyS0/device");
    }
};

TEST_F(SystemPortInfoTest, AUsbAdapterNamesItsMakerProductAndSerialNumber)
{
    SKIP_ON_WINDOWS("the port's details come from the device manager, not a device tree");
    struct Case {
        const char* device;
        bool known;
        const char* manufacturer;
        const char* product;
        const char* serialNumber;
        const char* usbId;
    };
    for (const Case& c : {Case{"/dev/ttyUSB0", true, "FTDI", "FT232R USB UART", "A50285BI", "0403:6001"},
                          Case{"/dev/ttyS0", true, "", "", "", ":"}, Case{"/dev/pts/3", false, "", "", "", ":"},
                          Case{"/dev/ttyUSB7", false, "", "", "", ":"}}) {
        SCOPED_TRACE(c.device);
        const serial::SystemPortInfo info = serial::systemPortInfo(c.device, sys.path());
        EXPECT_EQ(info.known, c.known);
        EXPECT_EQ(info.manufacturer, c.manufacturer);
        EXPECT_EQ(info.product, c.product);
        EXPECT_EQ(info.serialNumber, c.serialNumber);
        EXPECT_EQ(info.vendorId + ":" + info.productId, c.usbId);
    }
}

} // namespace
