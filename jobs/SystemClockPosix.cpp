/*
 * Local fields come from localtime_r, and the offset comes from tm_gmtoff.
 */
#include "jobs/ZonedTime.h"

ZonedTime zonedTimeOf(std::time_t moment)
{
    ZonedTime time;
    localtime_r(&moment, &time.local);
    time.utcOffsetSeconds = time.local.tm_gmtoff;
    return time;
}
