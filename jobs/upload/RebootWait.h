#pragma once
// After "THANK YOU" the unit re-boots into its application; this says when
// to start asking it. Paced by the tick, the job waits out the re-boot; a
// fast job asks at once and takes the first answer as the unit being up.

#include "jobs/upload/UploadLimits.h"

#include <cstdint>

class RebootWait {
public:
    explicit RebootWait(bool askAtOnce) : askAtOnce(askAtOnce) {}

    // One tick (step 76): true once the unit may be asked.
    bool tick() { return ++ticks == upload::RebootTicks || askAtOnce; }

private:
    bool askAtOnce;
    int16_t ticks = 0;
};
