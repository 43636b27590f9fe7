#pragma once
// The time as the job sees it; the window, the command line and the tests
// each supply their own.

#include <string>

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since local midnight, with fractions.
    virtual double timeOfDay() = 0;
    // The local time of day as the user's long time format writes it.
    virtual std::string longTimeText() = 0;
    // Date and time with the offset from UTC, ISO 8601, for logs.
    virtual std::string isoTimestamp() = 0;
};
