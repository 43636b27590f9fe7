/*
 * Keeps a queue of bytes in which only the front one is timed. push starts the clock when the wire
 * was empty, and pop starts the next byte at the previous byte's end.
 */
#include "sim/Wire.h"

namespace sim {

void Wire::push(WireByte byte, int64_t nowUs)
{
    bytes.push_back(byte);
    if (bytes.size() == 1)
        startFront(nowUs);
}

std::optional<int64_t> Wire::nextArrivalUs() const
{
    if (bytes.empty())
        return std::nullopt;
    return frontEndUs;
}

WireByte Wire::pop()
{
    WireByte byte = bytes.front();
    bytes.pop_front();
    if (!bytes.empty())
        startFront(frontEndUs);
    return byte;
}

void Wire::dropWaiting()
{
    if (bytes.size() > 1)
        bytes.erase(bytes.begin() + 1, bytes.end());
}

void Wire::startFront(int64_t startUs)
{
    // A byte without a rate is timed at 9600 baud rather than never ending.
    const uint32_t baud = bytes.front().baud != 0 ? bytes.front().baud : 9600;
    if (hasRun && startUs < frontEndUs)
        startUs = frontEndUs;
    // A byte starting exactly where the last ended, at the same rate, extends the run. For
    // example, at 9600 baud two bytes end 1041 and 2083 µs after the run start, not at 1041 and
    // 2082.
    if (hasRun && startUs == frontEndUs && baud == runBaud) {
        ++runIndex;
    } else {
        hasRun = true;
        runStartUs = startUs;
        runBaud = baud;
        runIndex = 0;
    }
    frontEndUs = runStartUs + runDurationUs(runIndex + 1, baud);
}

} // namespace sim
