#pragma once
// The time an upload still needs, from the records per second so far.

#include <QString>

class TimeLeft {
public:
    // The next progress starts a new count.
    void reset() { started = false; }
    // sent of total records at now (seconds since midnight): "mm:ss left",
    // or empty while there is no pace to go by.
    QString update(int sent, int total, double now);

private:
    bool started = false;
    int firstSent = 0;
    int lastSent = 0;
    double firstTime = 0;
};
