// The time left shown beside the progress, in the window and the command line.

#include "jobs/TimeLeft.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeLeft, FollowsTheRecordsPerSecondSoFar)
{
    struct Case {
        const char* name;
        int sent;
        int total;
        double now;
        const char* shown;
    };
    // One job: the first record starts the count at 100 s.
    const Case cases[] = {
        {"first record: no pace yet", 1, 2001, 100, ""},      {"same moment", 1, 2001, 100, ""},
        {"20 records a second", 21, 2001, 101, "01:39 left"}, {"slower now", 41, 2001, 104, "03:16 left"},
        {"last record", 2001, 2001, 180, "00:00 left"},       {"a new job starts lower", 5, 100, 300, ""},
        {"its own pace", 15, 100, 301, "00:09 left"},
    };
    TimeLeft timeLeft;
    for (const Case& c : cases)
        EXPECT_EQ(timeLeft.update(c.sent, c.total, c.now), c.shown) << c.name;

    timeLeft.reset();
    const Case afterReset[] = {
        {"starts again", 50, 100, 86399, ""},
        {"before midnight", 60, 100, 86399.5, "00:02 left"},
        {"past midnight", 80, 100, 0.5, "00:01 left"},
        {"total not known", 90, 0, 1, ""},
    };
    for (const Case& c : afterReset)
        EXPECT_EQ(timeLeft.update(c.sent, c.total, c.now), c.shown) << c.name;
}

} // namespace
