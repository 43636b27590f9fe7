#pragma once
// Low-latency reception. A USB serial adapter holds received bytes until its
// buffer fills or its latency timer runs out (16 ms by default for the
// common chips), which delays every reply of the unit by that much; the
// driver's low-latency flag makes the common adapter drivers hand them on
// after 1 ms.

#include <functional>
#include <string>

namespace serial {

// How a backend asks the driver of a freshly opened port for low-latency
// reception (requestLowLatency, or a test's stand-in); false where it cannot.
using LatencyRequest = std::function<bool(int fd)>;

// Asks the driver behind fd for low-latency reception. False where it cannot
// (a pseudo-terminal, a driver without the flag): nothing has changed then,
// and that is no error.
[[nodiscard]] bool requestLowLatency(int fd);

// The latency timer in ms of the USB serial adapter behind deviceName (such
// as "ttyUSB0"), as the system tells it under sysRoot; -1 where it does not.
int adapterLatencyMs(const std::string& deviceName, const std::string& sysRoot = "/sys");

} // namespace serial
