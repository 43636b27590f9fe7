#pragma once
// The real time of day, written as the system locale writes long times.

#include "jobs/Clock.h"
#include "jobs/LocaleTime.h"

#include <optional>

class SystemClock : public Clock {
public:
    double timeOfDay() override;
    std::string longTimeText() override;
    std::string isoTimestamp() override;

private:
    // Read once: every captured line asks for the time.
    std::optional<LocaleTime> localeTime;
};
