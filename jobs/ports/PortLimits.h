#pragma once
// How long the port steps wait, in ticks of SequencerTick.

#include <cstdint>

namespace ports {

inline constexpr int16_t PortOpenTickLimit = 20; // a port not open after a second has failed
inline constexpr int16_t StartUpWaitLimit = 8;   // the reply waits' limit before a job sets one

} // namespace ports
