// The estimate before an upload and the time left during it against the
// time the upload takes, measured in virtual time with the simulated unit.

#include "jobs/TimeLeft.h"
#include "jobs/upload/UploadReport.h"
#include "tests/support/UnitFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class EstimateAccuracyTest : public UnitFixture {};

// The time left as the window and the command line reckon it.
struct TimeLeftWatch : JobObserver {
    const FakeClock& clock;
    TimeLeft timeLeft;
    std::string text;
    explicit TimeLeftWatch(const FakeClock& clock) : clock(clock) {}
    void jobProgress(const JobProgress& p) override
    {
        if (p.phase == JobProgress::Phase::Records)
            text = timeLeft.update(p.sent, p.total, clock.now, p.secondsAfter);
    }
    void jobEnded(const JobResult&) override {}
};

// "mm:ss left" in seconds.
double secondsOf(const std::string& left)
{
    int minutes = 0, seconds = 0;
    if (std::sscanf(left.c_str(), "%d:%d left", &minutes, &seconds) != 2)
        return -1;
    return minutes * 60.0 + seconds;
}

// The minutes of an estimate's words in seconds; 0 for "less than 1 minute".
double secondsOfEstimate(const std::string& caption)
{
    const std::size_t about = caption.find(" about ");
    if (about == std::string::npos)
        return 0;
    return std::stod(caption.substr(about + 7)) * 60;
}

TEST_F(EstimateAccuracyTest, EstimateAndTimeLeftHoldWithinFifteenPercent)
{
    struct Case {
        const char* baud;
        bool fast;
        int records;
    };
    const Case cases[] = {
        {"38400", false, 2000}, {"57600", false, 2000}, {"38400", true, 2000}, {"57600", true, 2000},
        {"38400", false, 600},  {"57600", false, 600},  {"38400", true, 600},  {"57600", true, 600},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.baud) + (c.fast ? " fast " : " ticks ") + std::to_string(c.records);
        SCOPED_TRACE(name);
        makeForm();
        TimeLeftWatch watch(clock);
        form->setJobObserver(&watch);
        form->setFastTransfer(c.fast);
        const std::string file = makeRecordFile("fw" + std::to_string(c.records), c.records);
        startUpload(file, c.baud);
        const double estimate = UploadSeconds(static_cast<uint16_t>(std::stoi(c.baud)), c.records, c.fast);
        const std::string estimateText = form->View.Label8.caption();
        const double start = clock.now;
        // The time left a third of the way through the records.
        double leftAtThird = -1, startOfLeft = 0;
        while (form->job().SeqState != 0 && clock.now - start < 3600) {
            tick(1000);
            if (leftAtThird < 0 && form->upload().BlocksSent >= c.records / 3) {
                leftAtThird = secondsOf(watch.text);
                startOfLeft = clock.now;
            }
        }
        ASSERT_EQ(form->job().SeqState, 0);
        const double measured = clock.now - start;
        const double measuredLeft = clock.now - startOfLeft;
        std::printf("%-18s reckoned %6.1f s (%s), measured %6.1f s; at a third %6.1f s left, measured %6.1f s\n",
                    name.c_str(), estimate, estimateText.c_str(), measured, leftAtThird, measuredLeft);
        EXPECT_NEAR(estimate, measured, 0.15 * measured);
        EXPECT_NEAR(leftAtThird, measuredLeft, 0.15 * measuredLeft);
        const double shown = secondsOfEstimate(estimateText);
        if (c.fast) {
            // The words, in quarter minutes, hold too.
            if (shown == 0)
                EXPECT_LT(measured, 60 * 1.15);
            else
                EXPECT_NEAR(shown, measured, 0.15 * measured);
        } else {
            // Without fast transfer the words follow EstimateText's fixed table
            // (about 2.3 minutes for 2000 blocks at 38400 baud), whatever the
            // upload takes; the time left is what holds there.
            EXPECT_EQ(estimateText, "Upload will be " + std::to_string(c.records) + " blocks," +
                                        EstimateText(static_cast<uint16_t>(std::stoi(c.baud)), c.records));
            if (shown > 0)
                std::printf("%-18s the tick-paced words are %+.0f %% off\n", name.c_str(),
                            (shown - measured) / measured * 100);
        }
    }
}

} // namespace
