#pragma once
// How long the port steps wait, in ticks of SequencerTick.

#include <cstdint>

namespace ports {

inline constexpr int16_t PortOpenTickLimit = 20; // a port not open after a second has failed

} // namespace ports
