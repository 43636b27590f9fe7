/*
 * Sets the serial driver's low-latency flag and reads a USB serial adapter's latency timer from
 * sysfs.
 */
#include "serial/LowLatency.h"

#include <charconv>
#include <fstream>

#if defined(__linux__)
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace serial {

bool requestLowLatency(int fd)
{
#if defined(__linux__)
    serial_struct info{};
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &info) != 0)
        return false;
    // An already set flag is not written again.
    if (info.flags & ASYNC_LOW_LATENCY)
        return true;
    info.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &info) == 0;
#else
    (void)fd;
    return false;
#endif
}

int adapterLatencyMs(const std::string& deviceName, const std::string& sysRoot)
{
    // A name with a slash would reach outside the devices directory, so it gives -1.
    if (deviceName.empty() || deviceName.find('/') != std::string::npos)
        return -1;
    std::ifstream file(sysRoot + "/bus/usb-serial/devices/" + deviceName + "/latency_timer");
    std::string text;
    if (!std::getline(file, text))
        return -1;
    int value = -1;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole line must be a non-negative number, with a trailing \r allowed: "16" gives 16, "16
    // ms" gives -1.
    if (ec != std::errc() || ptr == text.data() || (ptr != end && *ptr != '\r') || value < 0)
        return -1;
    return value;
}

} // namespace serial
