// Waiting for a unit that is switched on long after the job started: with
// the option on, either job keeps up its handshake until the unit answers;
// off, it gives up as it always did.

#include "app/gui/ButtonRequests.h"
#include "jobs/factory/TargetImages.h"
#include "tests/support/UnitFixture.h"

#include <algorithm>

namespace {

// Far beyond either handshake's tries.
constexpr int64_t LateTicks = 3000;

class WaitForUnitTest : public UnitFixture {
protected:
    void makeLateUnit(bool jumpers)
    {
        sim::UnitConfig config;
        config.powerOnDelayUs = LateTicks * SequencerTickUs;
        config.jumpersFitted = jumpers;
        if (jumpers)
            config.expectedLoader2 = bootstrap::Loader2Bytes();
        recordWrites = true;
        makeForm(config);
    }

    long writesOf(std::vector<uint8_t> bytes) const { return std::count(writes.begin(), writes.end(), bytes); }
};

TEST_F(WaitForUnitTest, EachJobWaitsOnlyWhenToldTo)
{
    struct Case {
        const char* name;
        bool factory;
        bool wait;
        JobEnd end;
        const char* message;
    };
    for (const Case& c : {
             Case{"upload", false, false, JobEnd::TimedOut, "Timed out waiting for response"},
             Case{"upload waiting", false, true, JobEnd::Verified, "Checksums match, Upload successful"},
             Case{"factory", true, false, JobEnd::TimedOut, "Timed out waiting for response to initial character"},
             Case{"factory waiting", true, true, JobEnd::Done, ""},
         }) {
        SCOPED_TRACE(c.name);
        writes.clear();
        makeLateUnit(c.factory);
        form->setWaitForUnit(c.wait);
        std::string file;
        if (c.factory) {
            pressButton(*form, "BtnBoot");
            ASSERT_TRUE(runUntilIdle(100));
            pressButton(*form, "BtnGoOn");
        } else {
            file = makeRecordFile("late", 2000);
            startUpload(file);
        }
        ASSERT_TRUE(runUntilIdle(3 * LateTicks + 10'000));
        ASSERT_EQ(jobs.results.size(), 1u);
        EXPECT_EQ(jobs.results[0].kind, c.end) << jobs.results[0].message;
        if (*c.message) {
            EXPECT_EQ(jobs.results[0].message, c.message);
        }
        // The handshake on the wire: one "U" or zero byte a tick (every
        // fifth tick for the zero byte) for as long as the job waits.
        const long handshakes = c.factory ? writesOf({0x00}) : writesOf({'U'});
        if (!c.wait) {
            EXPECT_LT(handshakes, c.factory ? 20 : 260);
            continue;
        }
        // The ticks before the handshake count towards the unit's power-up.
        EXPECT_GE(handshakes, c.factory ? LateTicks / 5 - 10 : LateTicks - 10);
        if (c.factory) {
            EXPECT_EQ(link->unit().counters().bootstrapCommands, 163u);
            EXPECT_EQ(history().back().rfind("Factory Upload completed in ", 0), 0u) << history().back();
        } else {
            EXPECT_EQ(link->unit().counters().recordsAccepted, 2000u);
            expectMemoryHoldsRecords(file, link->unit().mainMemory());
        }
    }
}

} // namespace
