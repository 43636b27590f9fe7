#pragma once
// The end of the records: "UPLOAD DONE", and the unit's "THANK YOU" once its
// flash is written. One object per upload, one tick at a time.

#include "jobs/link/ReplyWait.h"

#include <cstdint>
#include <string>

class JobContext;

class ClosingExchange {
public:
    enum class Outcome { Going, Written, TimedOut };

    explicit ClosingExchange(JobContext& job) : job(job) {}

    Outcome tick();
    // The steps the capture file shows: 73 sends, 74 waits.
    int16_t step() const { return sent ? 74 : 73; }
    // The wait that gave up.
    std::string timedOutText() const { return wait.timedOutText(); }

private:
    JobContext& job;
    bool sent = false;
    ReplyWait wait;
};
