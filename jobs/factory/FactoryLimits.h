#pragma once
// Retries, tick limits and rates of the factory job, in ticks of
// SequencerTick.

#include <cstdint>

namespace factory {

inline constexpr int16_t ZeroByteTickLimit = 45;  // ticks without an identification byte
inline constexpr int16_t ZeroByteResendTicks = 5; // a zero byte again every so many ticks
// Waiting for a chip: its answer to a zero byte is one byte within this many
// ticks, on a line that was quiet this long before; a byte of another kind
// of chip is followed by a quiet line for this long (its loader then waits
// for Loader 1). Anything else is noise.
inline constexpr int16_t IdentificationAnswerTicks = 2;
inline constexpr int16_t QuietLineTicks = 20;
inline constexpr int16_t OtherChipQuietTicks = 40;
inline constexpr int16_t Loader1TickLimit = 10;
inline constexpr int16_t Loader2TickLimit = 100;
inline constexpr int16_t BootLineTickLimit = 100; // each bootstrap record's checksum reply
inline constexpr int16_t BadChecksumLimit = 5;    // wrong replies to one record before giving up
inline constexpr uint16_t LoaderBaud = 19200;     // the C161's bootstrap loader
inline constexpr uint16_t ImageBaud = 38400;      // the bootstrap image's upload protocol

} // namespace factory
