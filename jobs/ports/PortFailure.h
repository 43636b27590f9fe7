#pragma once
// How a port that would not open or went away is worded, for every job that
// opens one.

#include "serial/TSerial.h"

#include <string>

// text, then the system's reason, then how to get the permission when the
// opening was refused for want of it.
std::string portFailureText(const TSerial& serial, const std::string& text);

// "Port DEVICE was lost: " and the system's reason.
std::string portLostText(const TSerial& serial);
