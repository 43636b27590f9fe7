#pragma once
// Wakes the C161's own bootstrap loader: a zero byte, answered with the
// chip's identification byte. One object per factory job, one tick at a
// time. Waiting for a unit without limit, it tells a chip's answer from line
// noise. It says how it ended; what follows is its owner's.

#include "jobs/factory/FactoryLimits.h"

#include <cstdint>
#include <optional>
#include <string>

class JobContext;

class ChipHandshake {
public:
    enum class Outcome {
        Going,
        Identified, // a C161 answered
        WrongChip,  // another chip answered: message() shows its byte
        TimedOut,   // no chip answered in time: message()
    };

    // waitForUnit: the zero byte goes out until a chip answers, however long.
    ChipHandshake(JobContext& job, bool waitForUnit) : job(job), waitForUnit(waitForUnit) {}

    Outcome tick();
    // The steps the capture file shows: 544 sends the zero byte, 545 waits.
    int16_t step() const { return awaiting ? 545 : 544; }
    const std::string& message() const { return said; }

private:
    Outcome sendZeroByte();
    Outcome awaitIdentification();
    // Waiting without limit: tells a chip's answer from noise.
    Outcome awaitChipAnswer();
    Outcome wrongChip(const std::string& reply);
    void strayBytes();

    JobContext& job;
    bool waitForUnit;
    bool awaiting = false;
    // Ticks since the zero byte.
    int16_t ticks = 0;
    // Ticks without a byte before the last zero byte and up to now (a new
    // job has no evidence of noise); a lone byte that may be a chip's
    // answer, and the quiet ticks since.
    int16_t quietBeforeZeroByte = 0;
    int16_t quietTicks = factory::QuietLineTicks;
    std::optional<uint8_t> possibleAnswer;
    std::string said;
};
