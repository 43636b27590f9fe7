// The window during a job with the simulated unit: the time left beside the
// progress, and Close while the unit is being written.

#include "app/gui/ButtonRequests.h"
#include "jobs/factory/TargetImages.h"
#include "jobs/upload/UploadLimits.h"
#include "tests/gui/WindowJobFixture.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

using WindowJobTest = WindowJobFixture;

// The one question both the Close button and the window frame must ask while the unit is being
// written; the phase test expects it again for erasing and for sending records.
const QString closeQuestion =
    "An upload is running. Closing now leaves the unit without working firmware. Close anyway?";

TEST_F(WindowJobTest, TimeLeftShowsBesideTheGaugeAndGoesAtTheEnd)
{
    // uploadUntilRecords stops with exactly 100 of the 200 records sent.
    uploadUntilRecords(200);
    // One record a tick is 20 a second: 100 records to go take 5 s.
    EXPECT_EQ(label("RunTimeLeft"), "00:05 left");
    QWidget* gauge = window->findChild<QWidget*>("Gauge");
    QWidget* timeLeft = window->findChild<QWidget*>("RunTimeLeft");
    EXPECT_TRUE(timeLeft->isVisible());
    // Equal vertical centres and a left edge at or past the gauge's right edge put the label
    // beside the gauge, on its right.
    EXPECT_EQ(timeLeft->geometry().center().y(), gauge->geometry().center().y());
    EXPECT_GE(timeLeft->geometry().left(), gauge->geometry().right());

    // Running to idle ends the upload; the label is then emptied, not left with its last estimate.
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(label("RunTimeLeft"), "");
}

TEST_F(WindowJobTest, TimeLeftShowsOnTheFactoryScreen)
{
    sim::UnitConfig config;
    config.jumpersFitted = true;
    config.expectedLoader2 = bootstrap::Loader2Bytes();
    // Jumpers fitted and the second loader the unit expects let the factory job get as far as
    // sending records.
    makeWindow(config);
    button("BtnBoot")->click();
    ASSERT_TRUE(runUntilIdle(100));
    button("BtnGoOn")->click();
    // Bounded at 20000 ticks so a stalled job fails the ASSERT below instead of looping for ever.
    for (int i = 0; i < 20000 && form->upload().BlocksSent < 10; ++i)
        tick();
    ASSERT_EQ(form->upload().BlocksSent, 10);
    EXPECT_TRUE(window->findChild<QWidget*>("FactoryTimeLeft")->isVisible());
    EXPECT_TRUE(label("FactoryTimeLeft").endsWith(" left")) << label("FactoryTimeLeft").toStdString();
}

TEST_F(WindowJobTest, ClosingDuringAnUploadAsksFirst)
{
    struct Case {
        const char* name;
        bool byButton; // else by the window frame (or Alt+F4)
        bool yes;
    };
    const Case cases[] = {
        {"Close, no", true, false},
        {"Close, yes", true, true},
        {"frame, no", false, false},
        {"frame, yes", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // questions and the close count live in the fixture across cases, so each case clears
        // them; uploadUntilRecords then makes a new window and upload.
        questions.clear();
        ui.closeRequests = 0;
        uploadUntilRecords(100);
        // Capture is turned on so Yes can be seen to turn it off and No to keep it.
        pressButton(*form, "BtnCaptureFile");
        ASSERT_TRUE(form->CaptureEnabled());
        answerYes = c.yes;
        if (c.byButton)
            button("BtnClose")->click();
        else
            window->close();

        EXPECT_EQ(questions, std::vector<QString>{closeQuestion});
        // On No nothing stops: the job, capture and window stay, no close request is made, and two
        // more ticks send more records.
        if (!c.yes) {
            EXPECT_TRUE(form->talkingToUnit());
            EXPECT_TRUE(form->CaptureEnabled());
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(ui.closeRequests, 0);
            const int sent = form->upload().BlocksSent;
            tick();
            tick();
            EXPECT_GT(form->upload().BlocksSent, sent) << "the upload goes on";
            continue;
        }
        // On Yes the job sequence goes back to 0, capture and port close, and both the capture
        // file and the job log record the interruption.
        EXPECT_FALSE(form->talkingToUnit());
        EXPECT_EQ(form->job().SeqState, 0);
        EXPECT_FALSE(form->CaptureEnabled());
        EXPECT_FALSE(form->Serial1.Active());
        EXPECT_NE(home.read("Capture.txt").find("interrupted"), std::string::npos);
        EXPECT_NE(home.read("uploads.jsonl").find("\"interrupted\""), std::string::npos) << home.read("uploads.jsonl");
        // The button goes through the ui's close request; the frame's close hides the window
        // itself.
        if (c.byButton)
            EXPECT_EQ(ui.closeRequests, 1);
        else
            EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(WindowJobTest, FastTransferCannotBeChangedWhileTheUnitIsTalkedTo)
{
    uploadUntilRecords(200);
    auto* fast = window->findChild<QCheckBox*>("ChkFastTransfer");
    // While records are going the check box is disabled but keeps a tooltip; once idle it is
    // enabled again.
    EXPECT_FALSE(fast->toolTip().isEmpty());
    EXPECT_FALSE(fast->isEnabled());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(fast->isEnabled());
}

TEST_F(WindowJobTest, TimeLeftGoesWhenTheTransferEnds)
{
    // Half of VerifiedFromBlocks records, then on to step 76, the step the phase test calls
    // re-booting after THANK YOU.
    uploadUntilRecords(upload::VerifiedFromBlocks);
    EXPECT_TRUE(label("RunTimeLeft").endsWith(" left"));
    // The unit re-boots before its checksum is asked: no gauge, no time left.
    ASSERT_TRUE(runUntilStep(76));
    EXPECT_FALSE(window->findChild<QWidget*>("Gauge")->isVisible());
    EXPECT_EQ(label("RunTimeLeft"), "");
}

TEST_F(WindowJobTest, TheQuestionOnCloseFitsThePhase)
{
    const QString notWritten = "A job is running, but nothing has been written to the unit yet. Close anyway?";
    const QString written =
        "The firmware is written. Closing now only skips the check of the unit's memory checksum. Close anyway?";
    struct Case {
        const char* name;
        std::function<bool(const JobControls&)> reached;
        QString question;
    };
    const Case cases[] = {
        {"waiting for READY, before GO", [](const JobControls& f) { return f.job().SeqState == 45; }, notWritten},
        {"erasing", [](const JobControls& f) { return f.job().SeqState == 57; }, closeQuestion},
        {"sending records", [](const JobControls& f) { return f.upload().BlocksSent > 10; }, closeQuestion},
        {"re-booting after THANK YOU", [](const JobControls& f) { return f.job().SeqState == 76; }, written},
        {"asking the checksum", [](const JobControls& f) { return f.job().SeqState == 78; }, written},
    };
    // answerYes stays false, so every Close below is answered No; the cases are in the job's order
    // because the loop only waits forward.
    startUploadThroughWindow(upload::VerifiedFromBlocks);
    // One upload passes through every phase; No lets it go on each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 20000 && !c.reached(*form); ++i)
            tick();
        ASSERT_TRUE(c.reached(*form));
        questions.clear();
        button("BtnClose")->click();
        EXPECT_EQ(questions, std::vector<QString>{c.question});
        EXPECT_TRUE(form->talkingToUnit());
    }
    // After five refused closes the same upload still ends with matching checksums.
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(form->View.Label15.caption(), "Checksums match, Upload successful");
}

TEST_F(WindowJobTest, ClosingWhenIdleAsksNothing)
{
    makeWindow();
    // On the start screen no job runs, so Close goes straight to a close request.
    button("BtnClose")->click();
    EXPECT_EQ(ui.closeRequests, 1);
    button("Btn2Upload")->click();
    ASSERT_TRUE(runUntilIdle(100));
    // After Software Upload has opened the port, closing by the frame still asks nothing and hides
    // the window.
    window->close();
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(window->isVisible());
}

} // namespace
