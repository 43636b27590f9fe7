#pragma once
// The erase of the unit's main flash: "GO", then "ERASING..." and the
// unit's end of the erase, with the erase errors it reports on the way. The
// unit's record is begun before "GO", the first byte that changes it. One
// object per erase, one tick at a time.

#include "jobs/link/ReplyWait.h"

#include <cstdint>
#include <string>

class JobContext;

class FlashErase {
public:
    enum class Outcome {
        Going,
        Erased,
        TimedOut,      // message: the wait that gave up
        TooManyErrors, // a fast job's unit reported erase errors without end
        Unexpected,    // the unit's end of the erase is neither; message quotes it
        Ended,         // the unit's record could not be begun: the job has ended, "GO" was not sent
    };

    // fast: a job that must not be held for ever by a unit's erase errors.
    FlashErase(JobContext& job, bool fast) : job(job), fast(fast) {}

    Outcome tick();
    // The steps the capture file shows, 54 ("GO") to 60.
    int16_t step() const { return current; }
    const std::string& message() const { return said; }

private:
    // One tick of the wait: the reply, or empty while it has not come.
    Outcome await(const std::string& expected, int16_t next);
    Outcome takeEraseEnd();

    JobContext& job;
    bool fast;
    int16_t current = 54;
    ReplyWait wait;
    std::string reply;
    std::string said;
    int16_t errorReports = 0;
};
