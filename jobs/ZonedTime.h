#pragma once
// The local time of a moment and the zone's offset from UTC then, as the
// system's C library tells them (they differ by platform).

#include <ctime>

struct ZonedTime {
    std::tm local{};
    long utcOffsetSeconds = 0; // east of UTC positive
};

ZonedTime zonedTimeOf(std::time_t moment);
