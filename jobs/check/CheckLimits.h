#pragma once
// How long the check waits for the unit, in ticks of SequencerTick.

#include <cstdint>

namespace check {

inline constexpr uint16_t QueryBaud = 9600;     // the application's rate
inline constexpr int VersionTries = 3;          // "SWR?" sent at most this often
inline constexpr int VersionWaitTicks = 20;     // a second for each
inline constexpr int ChecksumWaitTicks = 200;   // as long as the upload waits for "FCS"

} // namespace check
