/*
 * Gives the current local time three ways: seconds since local midnight with a sub-second
 * fraction, an ISO 8601 timestamp with its UTC offset, and the locale's long time text. All three
 * take their local fields from zonedTimeOf.
 */
#include "jobs/SystemClock.h"

#include "jobs/ZonedTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

double SystemClock::timeOfDay()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t whole = system_clock::to_time_t(now);
    const std::tm local = zonedTimeOf(whole).local;
    // The fraction is the part of now beyond the whole second that to_time_t gave.
    const double fraction = duration<double>(now - system_clock::from_time_t(whole)).count();
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction;
}

std::string SystemClock::isoTimestamp()
{
    const ZonedTime now = zonedTimeOf(std::time(nullptr));
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &now.local);
    const long offset = now.utcOffsetSeconds;
    if (offset == 0)
        return std::string(text) + "Z";
    char zone[48];
    // For example, an offset of -19800 s gives 330 minutes, printed as -05:30.
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text + std::string(zone);
}

std::string SystemClock::longTimeText()
{
    const std::tm local = zonedTimeOf(std::time(nullptr)).local;
    // The locale's format is fetched on the first call and kept for later calls.
    if (!localeTime)
        localeTime = systemLocaleTime();
    return formatLongTime(local.tm_hour, local.tm_min, local.tm_sec, localeTime->format, localeTime->amText,
                          localeTime->pmText);
}
