#pragma once
// A clock that stands still until the test moves it, so that times and
// stamps in what the job writes are known beforehand.

#include "jobs/Platform.h"

#include <string>

class FakeClock : public Clock {
public:
    double now = 10 * 3600;
    std::string stamp = "10:00:00";
    double timeOfDay() override { return now; }
    std::string longTimeText() override { return stamp; }
};
