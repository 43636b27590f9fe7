// A shift's figures over several runs: the rate counts only the time the
// station ran, the chart's slots are ten minutes of the shift each, and a
// reset starts everything again from then.

#include "jobs/station/ShiftFigures.h"

#include <gtest/gtest.h>

namespace {

StationRow unit(JobEnd end, double seconds, int resends = 0)
{
    StationRow row;
    row.port = "1";
    row.end = end;
    row.seconds = seconds;
    row.resends = resends;
    return row;
}

TEST(ShiftFiguresTest, RunsAddUpAndTheTimeBetweenThemIsNotCounted)
{
    ShiftFigures shift(1000);
    shift.runStarted(1000);
    shift.unitEnded(1100, "1", unit(JobEnd::Verified, 60, 2));
    shift.unitEnded(1500, "2", unit(JobEnd::Done, 80));
    shift.runEnded(1600);
    // Twenty minutes stopped, then another run.
    shift.runStarted(2800);
    shift.unitEnded(2900, "1", unit(JobEnd::Verified, 70));
    shift.unitEnded(3000, "1", unit(JobEnd::UnitFailure, 30, 5));
    const double now = 3400;

    EXPECT_EQ(shift.passed(), 3);
    EXPECT_EQ(shift.failed(), 1);
    EXPECT_DOUBLE_EQ(*shift.firstPassYield(), 0.75);
    // 3 passed over 600 + 600 s of running.
    EXPECT_DOUBLE_EQ(shift.passedPerHour(now), 9.0);
    EXPECT_DOUBLE_EQ(shift.meanUnitSeconds(), 60.0);
    EXPECT_EQ(shift.resends(), 7);
    ASSERT_EQ(shift.ports().size(), 2u);
    EXPECT_EQ(shift.ports()[0].port, "1");
    EXPECT_EQ(shift.ports()[0].passed, 2);
    EXPECT_EQ(shift.ports()[0].failed, 1);

    const std::vector<ShiftFigures::Slot> slots = shift.perTenMinutes(now);
    ASSERT_EQ(slots.size(), 5u);
    EXPECT_EQ(slots[0].passed, 2);
    EXPECT_EQ(slots[1].passed + slots[1].failed + slots[2].passed + slots[2].failed, 0);
    EXPECT_EQ(slots[3].passed, 1);
    EXPECT_EQ(slots[3].failed, 1);
    EXPECT_EQ(slots[4].passed + slots[4].failed, 0);

    shift.reset(now);
    EXPECT_EQ(shift.passed() + shift.failed(), 0);
    EXPECT_FALSE(shift.firstPassYield());
    EXPECT_TRUE(shift.ports().empty());
    EXPECT_EQ(shift.perTenMinutes(now).size(), 1u);
    // Still running: the rate goes on from the reset.
    shift.unitEnded(now + 100, "1", unit(JobEnd::Verified, 50));
    EXPECT_DOUBLE_EQ(shift.passedPerHour(now + 120), 30.0);
}

TEST(ShiftFiguresTest, ARateIsNotTakenOverLessThanAMinute)
{
    ShiftFigures shift(0);
    shift.runStarted(0);
    shift.unitEnded(30, "1", unit(JobEnd::Verified, 30));
    EXPECT_EQ(shift.passedPerHour(59), 0.0);
    EXPECT_DOUBLE_EQ(shift.passedPerHour(60), 60.0);
}

} // namespace
