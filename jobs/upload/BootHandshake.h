#pragma once
// The boot block's handshake: "U" until the unit answers "READY". One
// object per handshake, one tick at a time; it says how it ended and leaves
// what follows to its owner.

#include <cstdint>

class JobContext;

class BootHandshake {
public:
    enum class Outcome { Going, Answered, TimedOut };

    // waitForUnit: "U" goes out until a unit answers, however long that takes.
    BootHandshake(JobContext& job, bool waitForUnit) : job(job), waitForUnit(waitForUnit) {}

    Outcome tick();
    // The step the capture file shows: the first "U", then "U" until "READY".
    int16_t step() const { return awaiting ? 45 : 44; }
    // "U" sent and counted against the limit.
    int16_t tries() const { return sent; }

private:
    void writeU();

    JobContext& job;
    bool waitForUnit;
    bool awaiting = false;
    int16_t sent = 0;
};
