#include "jobs/ZonedTime.h"

ZonedTime zonedTimeOf(std::time_t moment)
{
    ZonedTime time;
    if (::localtime_s(&time.local, &moment) != 0)
        return time;
    // The C library keeps no offset in the time: the local fields read as
    // if they were UTC, less the moment itself.
    std::tm fields = time.local;
    const std::time_t asIfUtc = ::_mkgmtime(&fields);
    if (asIfUtc != static_cast<std::time_t>(-1))
        time.utcOffsetSeconds = static_cast<long>(asIfUtc - moment);
    return time;
}
