#include "jobs/SystemClock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

std::tm localNow(std::time_t* seconds = nullptr)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (seconds)
        *seconds = now;
    return local;
}

} // namespace

double SystemClock::timeOfDay()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t whole = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&whole, &local);
    const double fraction = duration<double>(now - system_clock::from_time_t(whole)).count();
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction;
}

std::string SystemClock::isoTimestamp()
{
    std::time_t seconds = 0;
    const std::tm local = localNow(&seconds);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff;
    if (offset == 0)
        return std::string(text) + "Z";
    char zone[48];
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text + std::string(zone);
}

std::string SystemClock::longTimeText()
{
    const std::tm local = localNow();
    if (!localeTime)
        localeTime = systemLocaleTime();
    return formatLongTime(local.tm_hour, local.tm_min, local.tm_sec, localeTime->format, localeTime->amText,
                          localeTime->pmText);
}
