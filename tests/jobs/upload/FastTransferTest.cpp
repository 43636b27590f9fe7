// Fast transfer against the simulated unit in virtual time: each record
// follows the unit's request at once, a silent unit is asked again after a
// short time, and the step pace stays as it was when fast transfer is off.

#include "app/gui/ButtonRequests.h"
#include "tests/support/UnitFixture.h"

#include <cmath>

namespace {

struct PaceCase {
    const char* name;
    uint16_t baud;
    bool fast;
};

void PrintTo(const PaceCase& c, std::ostream* os)
{
    *os << c.name;
}

// Virtual time at each record sent.
class RecordTimes : public JobObserver {
public:
    explicit RecordTimes(const sim::VirtualLink*& link) : link(link) {}
    std::vector<int64_t> sentUs;
    std::vector<JobResult> results;
    void jobProgress(const JobProgress& progress) override
    {
        if (progress.phase == JobProgress::Phase::Records)
            sentUs.push_back(link->nowUs());
    }
    void jobEnded(const JobResult& result) override { results.push_back(result); }

private:
    const sim::VirtualLink*& link;
};

class FastTransferTest : public UnitFixture {
protected:
    const sim::VirtualLink* watched = nullptr;
    RecordTimes times{watched};

    void start(sim::UnitConfig config, bool fast)
    {
        config.eraseTimeUs = 100'000;
        makeForm(std::move(config));
        watched = link;
        form->setJobObserver(&times);
        form->setFastTransfer(fast);
    }

    // What the line can carry: a record one way, "SEND BLOCK" CR LF the other.
    static double lineRecordsPerSecond(uint16_t baud) { return baud / 10.0 / (135 + 12); }
};

class FastTransferPace : public FastTransferTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(FastTransferPace, RecordsFollowTheirRequests)
{
    const PaceCase& c = GetParam();
    start({}, c.fast);
    startUpload(makeRecordFile("pace", 300), std::to_string(c.baud));
    ASSERT_TRUE(runUntilIdle(100'000, 1000));
    ASSERT_EQ(times.results.size(), 1u);
    EXPECT_EQ(times.results[0].kind, JobEnd::Done) << times.results[0].message;
    ASSERT_EQ(times.sentUs.size(), 300u);
    const double seconds = (times.sentUs.back() - times.sentUs.front()) / 1e6;
    const double perSecond = 299 / seconds;
    if (c.fast) {
        EXPECT_GE(perSecond, 0.95 * lineRecordsPerSecond(c.baud)) << perSecond;
    } else {
        // One record per tick.
        EXPECT_NEAR(perSecond, 20.0, 0.5);
    }
    expectMemoryHoldsRecords(home.file("pace.TUF"), link->unit().mainMemory());
}

INSTANTIATE_TEST_SUITE_P(Rates, FastTransferPace,
                         ::testing::Values(PaceCase{"steps38400", 38400, false}, PaceCase{"fast38400", 38400, true},
                                           PaceCase{"steps57600", 57600, false}, PaceCase{"fast57600", 57600, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FastTransferTest, DroppedRequestsCostASecondAndTheMemoryEqualsTheFile)
{
    sim::UnitConfig config;
    config.corruptEveryRecord = 7;
    config.dropEveryRecord = 50;
    start(config, true);
    startUpload(makeRecordFile("faults", 400), "57600");
    ASSERT_TRUE(runUntilIdle(100'000, 1000));
    ASSERT_EQ(times.results.size(), 1u);
    EXPECT_EQ(times.results[0].kind, JobEnd::Done) << times.results[0].message;
    expectMemoryHoldsRecords(home.file("faults.TUF"), link->unit().mainMemory());
    // Seven dropped requests, each answered by a resend after about a
    // second instead of the tick-paced job's fifty.
    const double seconds = (times.sentUs.back() - times.sentUs.front()) / 1e6;
    EXPECT_LT(seconds, 400 / lineRecordsPerSecond(57600) * 1.3 + 8 * 1.1) << seconds;
    EXPECT_GT(link->unit().counters().resendsAsked, 0u);
}

TEST_F(FastTransferTest, TickingTheBoxDuringAnUploadKeepsItsPace)
{
    start({}, false);
    startUpload(makeRecordFile("running", 100));
    ASSERT_TRUE(runUntilStep(67));
    form->View.ChkFastTransfer.setChecked(true);
    form->transferChosen(true);
    EXPECT_FALSE(form->job().FastTransfer);
    EXPECT_EQ(home.read("transfer.txt"), "fast-transfer=on\n");
    ASSERT_TRUE(runUntilIdle(100'000, 1000));
    // The next run takes the new pace.
    link->powerCycleUnit();
    pressButton(*form, "BtnRepeatUpload");
    ASSERT_TRUE(runUntilIdle(10));
    pressButton(*form, "BtnStartRun");
    EXPECT_TRUE(form->job().FastTransfer);
}

TEST_F(FastTransferTest, EstimateFollowsTheLine)
{
    start({}, true);
    form->View.BaudRateBox.setText("57600");
    pressButton(*form, "Btn2Upload");
    ASSERT_TRUE(runUntilIdle(100));
    ui.nextFile = makeRecordFile("estimate", 2100);
    pressButton(*form, "BtnChooseFile");
    ASSERT_TRUE(runUntilIdle(1000));
    EXPECT_EQ(form->View.Label8.caption(), "Upload will be 2100 blocks, about 1 minute");
}

} // namespace
