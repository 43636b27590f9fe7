// The port goes away in each phase of both jobs: the job ends at once with
// a message naming the port and the reason, never resending into nothing.

#include "app/gui/ButtonRequests.h"
#include "jobs/factory/TargetImages.h"
#include "tests/support/UnitFixture.h"
#include "tests/support/CaseName.h"

namespace {

struct LossCase {
    const char* name;
    bool factory;
    int records;    // software upload only
    int16_t atStep; // the device is pulled when the job reaches this step
    int afterTicks; // ...and has stayed there this long
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

class PortLossTest : public UnitFixture, public ::testing::WithParamInterface<LossCase> {};

TEST_P(PortLossTest, JobEndsWithThePortAndTheReason)
{
    const LossCase& c = GetParam();
    sim::UnitConfig config;
    config.jumpersFitted = c.factory;
    config.expectedLoader2 = bootstrap::Loader2Bytes();
    makeForm(config);
    pressButton(*form, "BtnCaptureFile");
    ASSERT_TRUE(form->CaptureEnabled());
    if (c.factory) {
        pressButton(*form, "BtnBoot");
        ASSERT_TRUE(runUntilIdle(100));
        pressButton(*form, "BtnGoOn");
    } else {
        startUpload(makeRecordFile("fw", c.records));
    }
    ASSERT_TRUE(runUntilStep(c.atStep)) << "stopped at " << form->job().SeqState;
    for (int i = 0; i < c.afterTicks; ++i)
        tick();
    ASSERT_NE(form->job().SeqState, 0);
    link->unit().vanish();

    // Within two seconds.
    for (int i = 0; i < 40 && form->job().SeqState != 0; ++i)
        tick();
    ASSERT_EQ(form->job().SeqState, 0);

    const std::string message = "Port /dev/sim1 was lost: No such device";
    ASSERT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(jobs.results[0].kind, JobEnd::PortLost);
    EXPECT_EQ(jobs.results[0].message, message);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], message);
    EXPECT_TRUE(form->View.BtnBackToStart.showing());
    if (c.factory) {
        EXPECT_EQ(history().back(), message);
        EXPECT_FALSE(form->View.Label16.visible());
    } else {
        EXPECT_EQ(form->View.Label2.caption(), message);
        EXPECT_EQ(form->View.Label10.caption(), "");
        // Repeating would meet the closed port again; going back opens it afresh.
        EXPECT_FALSE(form->View.BtnRepeatUpload.visible());
    }
    EXPECT_FALSE(form->CaptureEnabled());
    EXPECT_EQ(form->View.BtnCaptureFile.caption(), "&Enable Capture File");
    EXPECT_NE(home.read("Capture.txt").find(message), std::string::npos);

    // Nothing more happens, however long the screen stays.
    for (int i = 0; i < 100; ++i)
        tick();
    EXPECT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(ui.errors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, PortLossTest,
                         ::testing::Values(LossCase{"handshake", false, 3, 45, 0}, LossCase{"erase", false, 3, 57, 5},
                                           LossCase{"transfer", false, 30, 67, 10},
                                           LossCase{"closingExchange", false, 3, 74, 0},
                                           LossCase{"rebootWait", false, 2000, 76, 10},
                                           LossCase{"checksumQuery", false, 2000, 78, 0},
                                           LossCase{"factoryHandshake", true, 0, 545, 0},
                                           LossCase{"factoryBootstrapLines", true, 0, 568, 20},
                                           LossCase{"factoryFlashCode", true, 0, 67, 10}),
                         CaseName());

TEST_F(PortLossTest, TicksWhileTheErrorBoxIsOpenRunNoStep)
{
    makeForm();
    startUpload(makeRecordFile("fw", 30));
    ASSERT_TRUE(runUntilStep(67));
    // The window's timer goes on firing while the box waits for OK.
    ui.whileErrorShown = [this] {
        for (int i = 0; i < 100; ++i)
            tick();
    };
    link->unit().vanish();
    tick();
    EXPECT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(form->job().SeqState, 0);
}

} // namespace
