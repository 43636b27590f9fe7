// What a port's tile says, from the job's events and the station's port
// state alone.

#include "jobs/station/UnitTile.h"

#include <gtest/gtest.h>

namespace {

using Stage = JobControls::UnitStage;
using Port = Station::PortState;

JobProgress records(int sent, int total)
{
    JobProgress p;
    p.sent = sent;
    p.total = total;
    return p;
}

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
    UnitTile tile([&now] { return now; });
    tile.update(Port::Idle, Stage::Idle);
    EXPECT_EQ(tile.words(), "not started");

    auto job = tile.watch();
    tile.update(Port::Running, Stage::NotWritten);
    EXPECT_EQ(tile.words(), "waiting for a unit");
    tile.update(Port::Running, Stage::Writing);
    EXPECT_EQ(tile.words(), "erasing");
    EXPECT_FALSE(tile.hasBar());
    job->jobProgress(records(10, 100));
    now = 10;
    job->jobProgress(records(20, 100));
    tile.update(Port::Running, Stage::Writing);
    EXPECT_EQ(tile.words(), "sending");
    EXPECT_TRUE(tile.hasBar());
    EXPECT_EQ(tile.detail(), "20 of 100, 01:20 left");
    tile.update(Port::Running, Stage::Written);
    EXPECT_EQ(tile.words(), "checking");

    JobRunner::Outcome outcome;
    outcome.end = JobEnd::Verified;
    job->jobFinished(outcome);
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

TEST(UnitTile, SaysWhyAUnitFailedOrAPortWaits)
{
    struct Case {
        const char* name;
        JobEnd end;
        std::string message;
        Port port;
        const char* words;
        const char* detail;
    };
    for (const Case& c : {
             Case{"unit failure", JobEnd::UnitFailure, "The unit stopped answering\nat block 5", Port::Running, "FAILED",
                  "The unit stopped answering at block 5"},
             Case{"no message", JobEnd::TimedOut, "", Port::Running, "FAILED", "time-out"},
             Case{"port lost", JobEnd::PortLost, "Port /dev/x was lost", Port::WaitingForDevice,
                  "waiting for the device", "Port /dev/x was lost"},
             Case{"stopped after", JobEnd::UnitFailure, "Upload failed", Port::Stopped, "stopped",
                  "Last unit FAILED: Upload failed"},
         }) {
        SCOPED_TRACE(c.name);
        UnitTile tile;
        auto job = tile.watch();
        job->jobProgress(records(5, 100));
        JobRunner::Outcome outcome;
        outcome.end = c.end;
        outcome.message = c.message;
        job->jobFinished(outcome);
        tile.unitEnded(row(c.end, 3), StationCount{"1", "/dev/x", 0, 1});
        tile.update(c.port, Stage::Idle);
        EXPECT_EQ(tile.words(), c.words);
        EXPECT_EQ(tile.detail(), c.detail);
        EXPECT_EQ(tile.failed(), 1);
    }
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
    EXPECT_EQ(tile.passed() + tile.failed(), 0);
    EXPECT_EQ(tile.lastTime(), "");
}

} // namespace
