// The port's details from the kernel's device tree (Linux sysfs): a tty
// with a device behind it is a known port, and the USB device above a USB
// adapter's interface names its maker, product and serial number.

#include "serial/SystemPortInfo.h"

#include <filesystem>
#include <fstream>

namespace serial {

namespace {

std::string attribute(const std::filesystem::path& dir, const char* name)
{
    std::ifstream in(dir / name);
    std::string value;
    std::getline(in, value);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
        value.pop_back();
    return value;
}

// The tty's own device is at most this many folders below its USB device
// (tty, interface, device).
constexpr int UsbDeviceLevels = 4;

} // namespace

SystemPortInfo systemPortInfo(const std::string& realDevice, const std::string& sysRoot)
{
    namespace fs = std::filesystem;
    SystemPortInfo info;
    const std::string name = fs::path(realDevice).filename().string();
    std::error_code error;
    const fs::path device = fs::canonical(fs::path(sysRoot) / "class/tty" / name / "device", error);
    if (error)
        return info;
    info.known = true;
    fs::path dir = device;
    for (int level = 0; level < UsbDeviceLevels && !dir.empty() && dir != dir.root_path(); ++level) {
        if (fs::exists(dir / "idVendor", error)) {
            info.manufacturer = attribute(dir, "manufacturer");
            info.product = attribute(dir, "product");
            info.serialNumber = attribute(dir, "serial");
            info.vendorId = attribute(dir, "idVendor");
            info.productId = attribute(dir, "idProduct");
            break;
        }
        dir = dir.parent_path();
    }
    return info;
}

} // namespace serial
