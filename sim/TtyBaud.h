#pragma once
// The output rate a terminal is set to, as a number of baud.

#include <cstdint>

namespace sim {

// 0 if the rate cannot be read.
uint32_t ttyOutputBaud(int fd);

} // namespace sim
