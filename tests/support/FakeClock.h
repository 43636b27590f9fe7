#pragma once
// A clock that stands still until the test moves it, so that times and
// stamps in what the job writes are known beforehand.

#include "jobs/Clock.h"

#include <cstdio>
#include <string>

class FakeClock : public Clock {
public:
    double now = 10 * 3600;
    std::string stamp = "10:00:00";
    double timeOfDay() override { return now; }
    std::string longTimeText() override { return stamp; }
    std::string isoTimestamp() override
    {
        const long long s = static_cast<long long>(now);
        char text[40];
        std::snprintf(text, sizeof text, "2026-12-12T%02lld:%02lld:%02lld+00:00", s / 3600 % 24, s / 60 % 60, s % 60);
        return text;
    }
};
