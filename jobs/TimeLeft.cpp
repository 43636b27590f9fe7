#include "jobs/TimeLeft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double secondsPerDay = 24 * 3600;

} // namespace

std::string TimeLeft::update(int sent, int total, double now, double secondsAfter)
{
    if (total <= 0)
        return {};
    // The first record is the start line: the erase before it is no pace.
    // A count that goes back is a new job.
    if (!started || sent < lastSent) {
        started = true;
        firstSent = sent;
        lastSent = sent;
        firstTime = now;
        return {};
    }
    lastSent = sent;
    double elapsed = now - firstTime;
    if (elapsed < 0)
        elapsed += secondsPerDay;
    const int done = sent - firstSent;
    if (done <= 0 || elapsed <= 0)
        return {};
    const long long left = std::llround(elapsed / done * std::max(total - sent, 0) + std::max(secondsAfter, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld left", left / 60, left % 60);
    return text;
}
