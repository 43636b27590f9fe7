#pragma once
// The sequencer's tick: the window's and the command line's step timer run
// at it, and every limit counted in ticks is counted in it.

#include <chrono>
#include <cstdint>

inline constexpr std::chrono::milliseconds SequencerTick{50};
inline constexpr double SequencerTickSeconds = std::chrono::duration<double>(SequencerTick).count();
inline constexpr int64_t SequencerTickUs = std::chrono::microseconds(SequencerTick).count();
