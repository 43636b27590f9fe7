#pragma once
// The real time of day, written as the system locale writes long times.

#include "jobs/Clock.h"

class SystemClock : public Clock {
public:
    double timeOfDay() override;
    std::string longTimeText() override;
    std::string isoTimestamp() override;
};

// hour:mm:ss with the hour's leading zero and the AM/PM part as the
// locale's long time format has them.
std::string formatLongTime(int hour, int minute, int second, const std::string& localeTimeFormat,
                           const std::string& amText, const std::string& pmText);
