/*
 * Lists COM ports in two ways: through SetupAPI, walking the present devices of the ports class
 * and then those of the serial port interface, and through the DOS device table. addPorts adds
 * each device whose registry PortName parses as a COM number, with its friendly name (or else its
 * description), its manufacturer and its instance id. A name already listed is skipped, so a port
 * found in both passes appears once, with the data of the first pass. Both lists come back sorted
 * by port number. Two more probes test a single name: whether the DOS table holds it, and whether
 * its device path opens.
 */
#include "serial/WinPortList.h"

#include "serial/ComName.h"
#include "serial/WinApi.h"
#include "serial/WinHandle.h"
#include "serial/WinText.h"

#include <setupapi.h>

#include <algorithm>
#include <memory>

namespace serial {

namespace {

// The device manager's class of ports, and the interface serial port
// drivers register; spelt out to need no GUID definitions from the headers.
constexpr GUID PortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID ComPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

struct DeviceListCloser {
    void operator()(void* set) const { ::SetupDiDestroyDeviceInfoList(set); }
};
using DeviceList = std::unique_ptr<void, DeviceListCloser>;

struct KeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The size passed leaves the last wchar_t of the zero-filled buffer untouched, so the text always
// ends in a terminator; a failed call, a value too long for the buffer or a value that is not
// REG_SZ gives empty.
std::string property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD which)
{
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, which, &type, reinterpret_cast<BYTE*>(buffer),
                                             sizeof buffer - sizeof(wchar_t), nullptr) ||
        type != REG_SZ)
        return {};
    return utf8FromWide(buffer);
}

std::string portName(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    // SetupDiOpenDevRegKey reports failure as INVALID_HANDLE_VALUE rather than null, so it is
    // checked before Key takes ownership and closes it.
    const HKEY opened = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (opened == INVALID_HANDLE_VALUE)
        return {};
    const Key key(opened);
    wchar_t buffer[64] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key.get(), L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return utf8FromWide(buffer);
}

std::string instanceId(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    wchar_t buffer[512] = {};
    // Passing 511 of the 512 characters keeps the last one zero as the terminator.
    if (!::SetupDiGetDeviceInstanceIdW(set, &device, buffer, 511, nullptr))
        return {};
    return utf8FromWide(buffer);
}

void addPorts(const GUID& guid, DWORD flags, std::vector<WinPort>& ports)
{
    const HDEVINFO opened = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags | DIGCF_PRESENT);
    if (opened == INVALID_HANDLE_VALUE)
        return;
    const DeviceList set(opened);
    // Walks the set index by index until SetupDiEnumDeviceInfo fails, which ends the list.
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiEnumDeviceInfo(set.get(), i, &device))
            break;
        WinPort port;
        // Printer ports share the class; only COM ports are serial.
        const auto number = comPortNumber(portName(set.get(), device));
        if (!number)
            continue;
        // The name is rebuilt from the number, so the duplicate check and the sort both compare a
        // single spelling.
        port.name = "COM" + std::to_string(*number);
        if (std::any_of(ports.begin(), ports.end(), [&](const WinPort& p) { return p.name == port.name; }))
            continue;
        port.friendlyName = property(set.get(), device, SPDRP_FRIENDLYNAME);
        if (port.friendlyName.empty())
            port.friendlyName = property(set.get(), device, SPDRP_DEVICEDESC);
        port.manufacturer = property(set.get(), device, SPDRP_MFG);
        port.instanceId = instanceId(set.get(), device);
        ports.push_back(std::move(port));
    }
}

bool byNumber(const std::string& a, const std::string& b)
{
    // A name without a COM number sorts as 0, ahead of COM1.
    return comPortNumber(a).value_or(0) < comPortNumber(b).value_or(0);
}

} // namespace

std::vector<WinPort> setupApiPorts()
{
    std::vector<WinPort> ports;
    addPorts(PortsClass, 0, ports);
    addPorts(ComPortInterface, DIGCF_DEVICEINTERFACE, ports);
    std::sort(ports.begin(), ports.end(), [](const WinPort& a, const WinPort& b) { return byNumber(a.name, b.name); });
    return ports;
}

std::vector<std::string> dosDeviceComNames()
{
    std::wstring names(16384, L'\0');
    DWORD length = 0;
    // Starts at 16384 characters and doubles while the call reports the buffer too small, up to 1
    // << 22; any other failure leaves length 0 and the result empty.
    while ((length = ::QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()))) == 0 &&
           ::GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < (1u << 22))
        names.resize(names.size() * 2);
    std::vector<std::string> result;
    // The table is a run of zero-terminated names closed by an empty one; the loop stops at that
    // empty name or at length, whichever comes first.
    for (std::size_t start = 0; start < length && names[start] != L'\0';) {
        const std::size_t end = names.find(L'\0', start);
        const std::string name = utf8FromWide(names.substr(start, end - start));
        if (const auto number = comPortNumber(name); number && name.find('\\') == std::string::npos)
            result.push_back("COM" + std::to_string(*number));
        start = end + 1;
    }
    // Sorting first puts equal names next to each other, which std::unique needs in order to drop
    // the repeats.
    std::sort(result.begin(), result.end(), byNumber);
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

bool dosDeviceExists(const std::string& comName)
{
    wchar_t target[1024];
    // Only whether the call succeeds matters; the target text it writes is never read.
    return ::QueryDosDeviceW(wideFromUtf8(comName).c_str(), target, 1024) != 0;
}

bool deviceNameOpens(const std::string& comName)
{
    const WinHandle device(::CreateFileW(wideFromUtf8("\\\\.\\" + comName).c_str(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (device)
        return true;
    const DWORD error = ::GetLastError();
    // A port another program holds fails with ERROR_ACCESS_DENIED or ERROR_SHARING_VIOLATION, yet
    // it exists, so both count as true.
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

} // namespace serial
