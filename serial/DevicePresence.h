#pragma once
// Whether a port's device is there now, for a station that waits for a unit
// to be plugged in: a device node on POSIX, a COM port the system knows on
// Windows.

#include <string>

namespace serial {

bool devicePresent(const std::string& device);

} // namespace serial
