#pragma once
// Windows serial port names as users type them: COM6, com6, \\.\COM12. Plain
// text rules, so that every platform can check them.

#include <optional>
#include <string>

namespace serial {

// The number of a COM port name (COM1 to COM256, any case, with or without
// the \\.\ prefix); none for COM0, COMx, LPT1 and anything else.
std::optional<int> comPortNumber(const std::string& name);

// The name the system opens the port by (\\.\COM12; COM10 and above open
// only so), or empty when name is no COM port name.
std::string comDevicePath(const std::string& name);

} // namespace serial
