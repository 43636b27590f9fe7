#pragma once
// The time an upload still needs, from the records per second so far; the
// window and the command line show it alike.

#include <string>

class TimeLeft {
public:
    // The next progress starts a new count.
    void reset() { started = false; }
    // sent of total records at now (seconds since midnight, or on any clock
    // that does not go back), with secondsAfter of work after the last
    // record: "mm:ss left", or empty while there is no pace to go by.
    std::string update(int sent, int total, double now, double secondsAfter = 0);

private:
    bool started = false;
    int firstSent = 0;
    int lastSent = 0;
    double firstTime = 0;
};
