// What a port's tile says, from the job's events and the station's port
// state alone.

#include "jobs/station/UnitTile.h"

#include <gtest/gtest.h>

namespace {

using Stage = JobControls::UnitStage;
using Port = Station::PortState;

// Builds progress with only the sent and total record counts set; the rest keep their defaults.
JobProgress records(int sent, int total)
{
    JobProgress p;
    p.sent = sent;
    p.total = total;
    return p;
}

// Builds a station row with only the unit's end and its duration in seconds set; the tile shows
// the seconds as mm:ss, so 83 becomes 01:23.
StationRow row(JobEnd end, double seconds)
{
    StationRow r;
    r.end = end;
    r.seconds = seconds;
    return r;
}

TEST(UnitTile, FollowsAUnitFromWaitingToItsResult)
{
    double now = 0;
    // The tile reads time through this lambda, so the test moves the clock by assigning to now
    // between calls.
    UnitTile tile([&now] { return now; });
    tile.update(Port::Idle, Stage::Idle);
    EXPECT_EQ(tile.words(), "not started");

    // watch returns the observer for one job, and a fresh one is taken for each new job after a
    // unit ends.
    auto job = tile.watch();
    tile.update(Port::Running, Stage::NotWritten);
    EXPECT_EQ(tile.words(), "waiting for a unit");
    tile.update(Port::Running, Stage::Writing);
    EXPECT_EQ(tile.words(), "erasing");
    // Writing with no records sent yet reads as erasing and shows no bar; the first progress
    // events switch it to sending.
    EXPECT_FALSE(tile.hasBar());
    job->jobProgress(records(10, 100));
    now = 10;
    job->jobProgress(records(20, 100));
    tile.update(Port::Running, Stage::Writing);
    EXPECT_EQ(tile.words(), "sending");
    EXPECT_TRUE(tile.hasBar());
    // Ten records at 0 s and twenty at 10 s give a pace of one record a second, so the 80 still to
    // send take 80 s, shown as 01:20.
    EXPECT_EQ(tile.detail(), "20 of 100, 01:20 left");
    tile.update(Port::Running, Stage::Written);
    EXPECT_EQ(tile.words(), "checking");

    JobRunner::Outcome outcome;
    outcome.end = JobEnd::Verified;
    job->jobFinished(outcome);
    // The third and fourth StationCount fields are the passed and failed counts the tile then
    // reports.
    tile.unitEnded(row(JobEnd::Verified, 83), StationCount{"1", "/dev/x", 1, 0});
    job = tile.watch();
    // The next job waits for its unit: the result stays in sight.
    tile.update(Port::Running, Stage::NotWritten);
    EXPECT_EQ(tile.words(), "PASSED");
    EXPECT_EQ(tile.detail(), "Waiting for the next unit");
    EXPECT_EQ(tile.passed(), 1);
    EXPECT_EQ(tile.lastTime(), "01:23");
    // The next unit answers.
    job->jobProgress(records(1, 100));
    tile.update(Port::Running, Stage::Writing);
    EXPECT_EQ(tile.words(), "sending");
}

// A unit's fate stays in sight, in red when it failed, whatever the port
// does next, until the next unit answers; the detail says what the port
// does meanwhile.
TEST(UnitTile, KeepsAUnitsFateAndSaysWhy)
{
    struct Case {
        const char* name;
        JobEnd end;
        std::string message;
        Stage stageAtEnd;
        Port port;
        const char* words;
        const char* detail;
    };
    // The detail joins the outcome's message, with its line break turned into a space, to what the
    // port does. For a lost port or an interruption it instead says whether the end came during
    // the transfer or after the write. An empty message falls back to the end's own text.
    for (const Case& c : {
             Case{"unit failure", JobEnd::UnitFailure, "The unit stopped answering\nat block 5", Stage::Writing,
                  Port::Running, "FAILED", "The unit stopped answering at block 5"},
             Case{"no message", JobEnd::TimedOut, "", Stage::Writing, Port::Running, "FAILED", "time-out"},
             Case{"port lost in the transfer", JobEnd::PortLost, "Port /dev/x was lost", Stage::Writing,
                  Port::WaitingForDevice, "FAILED",
                  "port lost during the transfer: this unit has no working firmware; waiting for the device"},
             Case{"port lost once written", JobEnd::PortLost, "Port /dev/x was lost", Stage::Written,
                  Port::WaitingForDevice, "FAILED",
                  "port lost after the firmware was written: its checksum was not checked; waiting for the device"},
             Case{"interrupted by Stop", JobEnd::Interrupted, "Interrupted", Stage::Writing, Port::Stopped, "FAILED",
                  "interrupted during the transfer: this unit has no working firmware; port stopped"},
             Case{"stopped after a failure", JobEnd::UnitFailure, "Upload failed", Stage::Writing, Port::Stopped,
                  "FAILED", "Upload failed; port stopped"},
             Case{"stopped after a pass", JobEnd::Verified, "", Stage::Written, Port::Stopped, "PASSED",
                  "port stopped"},
         }) {
        SCOPED_TRACE(c.name);
        UnitTile tile;
        auto job = tile.watch();
        tile.update(Port::Running, c.stageAtEnd);
        job->jobProgress(records(5, 100));
        JobRunner::Outcome outcome;
        outcome.end = c.end;
        outcome.message = c.message;
        job->jobFinished(outcome);
        // Only a lost port also passes its message through error, before the unit's end is
        // recorded.
        if (c.end == JobEnd::PortLost)
            tile.error(c.message);
        const bool passed = unitPassed(c.end);
        tile.unitEnded(row(c.end, 3), StationCount{"1", "/dev/x", passed ? 1 : 0, passed ? 0 : 1});
        // Stopped cases announce the stop before the update with Port::Stopped, which adds "port
        // stopped" to the detail.
        if (c.port == Port::Stopped)
            tile.portStopped("");
        tile.update(c.port, Stage::Idle);
        EXPECT_EQ(tile.words(), c.words);
        EXPECT_EQ(tile.detail(), c.detail);
        EXPECT_EQ(tile.state(), passed ? UnitTile::State::Passed : UnitTile::State::Failed);
        // The next unit answers: the fate gives way.
        if (c.port == Port::Running) {
            job = tile.watch();
            tile.update(Port::Running, Stage::NotWritten);
            EXPECT_EQ(tile.words(), c.words);
            job->jobProgress(records(1, 100));
            tile.update(Port::Running, Stage::Writing);
            EXPECT_EQ(tile.words(), "sending");
        }
    }
}

TEST(UnitTile, APassedUnitThatNeededResendsSaysHowMany)
{
    // A count of one takes the singular word, larger counts the plural, and zero adds nothing.
    for (const auto& [resends, words] : {std::pair{0, "PASSED"}, {1, "PASSED, 1 resend"}, {212, "PASSED, 212 resends"}}) {
        UnitTile tile;
        auto job = tile.watch();
        StationRow r = row(JobEnd::Verified, 90);
        r.resends = resends;
        tile.unitEnded(r, StationCount{"1", "/dev/x", 1, 0});
        tile.update(Port::Running, Stage::NotWritten);
        EXPECT_EQ(tile.words(), words);
    }
}

// A fixture that sends bytes but never answers as a unit is not an empty
// one; a failed unit stays red all the same.
TEST(UnitTile, BytesThatAreNoUnitsAnswerAreSaidWhileTheyCome)
{
    double now = 0;
    UnitTile tile([&now] { return now; });
    auto job = tile.watch();
    tile.update(Port::Running, Stage::NotWritten);
    EXPECT_EQ(tile.words(), "waiting for a unit");
    // The stray-byte text is split: its lower-cased start becomes the words, and the part after
    // "but " becomes the detail.
    job->jobStrayBytes("Something answers, but not as a unit in its boot block");
    tile.update(Port::Running, Stage::NotWritten);
    EXPECT_EQ(tile.state(), UnitTile::State::SomethingAnswers);
    EXPECT_EQ(tile.words(), "something answers, but not as a unit");
    EXPECT_EQ(tile.detail(), "not as a unit in its boot block");
    // Five seconds later, with no more stray bytes, the tile is back to waiting, so the notice
    // lasts no longer than that.
    now = 5;
    tile.update(Port::Running, Stage::NotWritten);
    EXPECT_EQ(tile.words(), "waiting for a unit");

    JobRunner::Outcome outcome;
    outcome.end = JobEnd::UnitFailure;
    outcome.message = "Got C161 response: 0x11";
    job->jobFinished(outcome);
    tile.unitEnded(row(JobEnd::UnitFailure, 1), StationCount{"1", "/dev/x", 0, 1});
    job = tile.watch();
    // Stray bytes while the next job waits do not cover the failed unit's result or its message.
    job->jobStrayBytes("Something answers, but not as a C161 bootstrap loader");
    tile.update(Port::Running, Stage::NotWritten);
    EXPECT_EQ(tile.words(), "FAILED");
    EXPECT_EQ(tile.detail(), "Got C161 response: 0x11");
}

TEST(UnitTile, AJobWithoutAUnitLeavesTheCountsAlone)
{
    UnitTile tile;
    auto job = tile.watch();
    JobRunner::Outcome outcome;
    outcome.end = JobEnd::PortError;
    outcome.message = "Port /dev/x did not open: No such device";
    job->jobFinished(outcome);
    tile.update(Port::WaitingForDevice, Stage::Idle);
    EXPECT_EQ(tile.words(), "waiting for the device");
    EXPECT_EQ(tile.detail(), "Port /dev/x did not open: No such device");
    tile.portStopped("");
    tile.update(Port::Stopped, Stage::Idle);
    EXPECT_EQ(tile.words(), "stopped");
    EXPECT_EQ(tile.detail(), "Port /dev/x did not open: No such device");
    // With no unitEnded call, neither count nor the last time moved, and the port error stayed as
    // the detail through waiting and stopping.
    EXPECT_EQ(tile.passed() + tile.failed(), 0);
    EXPECT_EQ(tile.lastTime(), "");
}

} // namespace
