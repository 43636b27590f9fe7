// Whole software uploads against the simulated unit, in virtual time.

#include "app/gui/ButtonRequests.h"
#include "tests/support/UnitFixture.h"

#include <algorithm>

namespace {

// Adds only a history lookup to UnitFixture; each test builds its own form and simulated unit
// through makeForm, so a test's unit settings apply to that test alone.
class UploadTest : public UnitFixture {
protected:
    // True only when some history entry equals the whole of line; an entry that merely contains
    // line does not count.
    bool historyHas(const std::string& line) const
    {
        return std::find(history().begin(), history().end(), line) != history().end();
    }
};

// Five records is under the 2000 that SizeDecidesTheChecksumQuery finds to be the threshold, so
// the job ends after the last block with no checksum query and reports plain completion.
TEST_F(UploadTest, SmallUploadEndsWithoutChecksumQuery)
{
    sim::UnitConfig config;
    config.eraseTimeUs = 1'000'000;
    makeForm(config);
    std::string file = makeRecordFile("small", 5, 3);
    startUpload(file);
    ASSERT_TRUE(runUntilIdle());
    const ViewModel& v = form->View;
    EXPECT_EQ(v.Label15.caption(), "Software Upload complete");
    EXPECT_EQ(v.Label10.caption(), "Program complete. <Go back to Start> or <Close>");
    EXPECT_EQ(v.Label10.colour(), Colour::Blue);
    EXPECT_TRUE(v.BtnBackToStart.showing());
    EXPECT_TRUE(v.BtnRepeatUpload.showing());
    EXPECT_FALSE(v.Gauge.visible());
    // The gauge is hidden at the end but keeps its last value, the record count of 5.
    EXPECT_EQ(v.Gauge.progress(), 5);
    EXPECT_EQ(v.Label4.caption().rfind("Upload time was 00:0", 0), 0u) << v.Label4.caption();
    // The port stays at 38400 because no query ran; SizeDecidesTheChecksumQuery uses a switch to
    // 9600 as the sign of a query.
    EXPECT_EQ(form->Serial1.Baudrate(), 38400);
    EXPECT_EQ(form->job().HelpContextNo, 5);
    // Only the last block line appears, so each "Sending block" history entry replaces the one
    // before it instead of being added.
    EXPECT_EQ(history(),
              (std::vector<std::string>{"Got U,READY handshake", "Sending GO", "Erasing...", "Erase complete",
                                        "Sending FlashCode...", "Sending block 5 of 5..."}));
    EXPECT_EQ(link->unit().counters().recordsAccepted, 5u);
    expectMemoryHoldsRecords(file, link->unit().mainMemory());
    std::vector<uint8_t> bytes = fileBytes(file);
    // The file's checksum is its last four bytes, read as text;
    // DifferentChecksumIsReportedAsFailure overwrites exactly those bytes.
    EXPECT_EQ(form->upload().UploadFileChecksum, std::string(bytes.end() - 4, bytes.end()));
}

// At the default rate, 2000 blocks are estimated at 2.3 minutes;
// RepeatUploadAfterQueryRestoresTheJobRate gets "about 2 minutes" for the same count at 57600.
TEST_F(UploadTest, ScreenBeforeStartShowsSizeAndEstimate)
{
    makeForm();
    std::string file = makeRecordFile("ready", 2000);
    pressButton(*form, "Btn2Upload");
    ASSERT_TRUE(runUntilIdle(100));
    ui.nextFile = file;
    pressButton(*form, "BtnChooseFile");
    ASSERT_TRUE(runUntilIdle(100));
    const ViewModel& v = form->View;
    EXPECT_EQ(v.Label8.caption(), "Upload will be 2000 blocks, about 2.3 minutes");
    EXPECT_EQ(v.Label15.caption(), "THE UNIT MUST BE OFF");
    EXPECT_EQ(v.Label15.colour(), Colour::Red);
    EXPECT_EQ(v.Label4.caption(), "Click on <Start Upload> button");
    EXPECT_TRUE(v.BtnStartRun.showing());
    pressButton(*form, "BtnStartRun");
    EXPECT_EQ(v.Label2.caption(), "POWER UP THE UNIT, NOW");
    EXPECT_EQ(v.Label2.fontSize(), 13);
    EXPECT_FALSE(v.BtnStartRun.visible());
    // Start moves the sequencer to step 44, the power-up prompt, before any tick runs.
    EXPECT_EQ(form->job().SeqState, 44);
}

TEST_F(UploadTest, SizeDecidesTheChecksumQuery)
{
    struct Case {
        int records;
        bool queried;
    };
    // 1999 and 2000 records sit on either side of the size at which the checksum query starts.
    for (Case c : {Case{1999, false}, Case{2000, true}}) {
        SCOPED_TRACE(testing::Message() << c.records << " records");
        makeForm();
        std::string file = makeRecordFile("size" + std::to_string(c.records), c.records);
        startUpload(file);
        bool sawQueryRate = false;
        // The 9600 check runs on every tick, so a query is noticed even if that rate lasts only
        // briefly; the cap of 20000 ticks keeps a hung job from looping forever.
        for (int i = 0; i < 20000 && form->job().SeqState != 0; ++i) {
            tick();
            sawQueryRate = sawQueryRate || form->Serial1.Baudrate() == 9600;
        }
        ASSERT_EQ(form->job().SeqState, 0);
        EXPECT_EQ(sawQueryRate, c.queried) << c.records;
        EXPECT_EQ(form->View.Label10.caption(), "Program complete. <Go back to Start> or <Close>");
        if (c.queried) {
            EXPECT_EQ(form->View.Label15.caption(), "Checksums match, Upload successful");
            EXPECT_EQ(form->View.Label15.colour(), Colour::Green);
            EXPECT_EQ(form->View.Label12.caption(), "Unit memory checksum: " + form->upload().UploadFileChecksum);
            EXPECT_EQ(form->View.Label8.caption(), "Upload file checksum: " + form->upload().UploadFileChecksum);
        } else {
            EXPECT_EQ(form->View.Label15.caption(), "Software Upload complete");
        }
        expectMemoryHoldsRecords(file, link->unit().mainMemory());
    }
}

TEST_F(UploadTest, DifferentChecksumIsReportedAsFailure)
{
    makeForm();
    std::string file = makeRecordFile("mismatch", 2000);
    {
        // The records stay unchanged, and only the file's stated checksum becomes "0000", which
        // Label8 then shows.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-4, std::ios::end);
        f.write("0000", 4);
    }
    startUpload(file);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(form->View.Label15.caption(), "Checksums different, Upload failed");
    EXPECT_EQ(form->View.Label15.colour(), Colour::Red);
    EXPECT_EQ(form->View.Label8.caption(), "Upload file checksum: 0000");
}

// After the query the port is left at 9600, so Repeat must bring back the 57600 chosen at start.
// The 4000 accepted records are 2000 from each run.
TEST_F(UploadTest, RepeatUploadAfterQueryRestoresTheJobRate)
{
    makeForm();
    std::string file = makeRecordFile("repeat", 2000);
    startUpload(file, "57600");
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(form->Serial1.Baudrate(), 9600);
    link->powerCycleUnit();
    pressButton(*form, "BtnRepeatUpload");
    EXPECT_EQ(form->Serial1.Baudrate(), 57600);
    EXPECT_FALSE(form->View.BtnRepeatUpload.visible());
    // The size and estimate line appears only after a tick, not directly on the button press.
    tick();
    EXPECT_EQ(form->View.Label8.caption(), "Upload will be 2000 blocks, about 2 minutes");
    pressButton(*form, "BtnStartRun");
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(form->View.Label15.caption(), "Checksums match, Upload successful");
    EXPECT_EQ(link->unit().counters().recordsAccepted, 4000u);
}

TEST_F(UploadTest, ResendsOnRequestAndOnSilence)
{
    struct Case {
        const char* name;
        int corrupt;
        int drop;
    };
    // The simulated unit corrupts every third record in one case and drops every fourth in the
    // other. BlocksSent stays at 6, so resends are not counted as blocks, and faultsInjected > 0
    // shows the faults really happened.
    for (Case c : {Case{"resendBlock", 3, 0}, Case{"silence", 0, 4}}) {
        SCOPED_TRACE(c.name);
        sim::UnitConfig config;
        config.corruptEveryRecord = c.corrupt;
        config.dropEveryRecord = c.drop;
        makeForm(config);
        std::string file = makeRecordFile(c.name, 6);
        startUpload(file);
        ASSERT_TRUE(runUntilIdle()) << c.name;
        EXPECT_EQ(form->View.Label15.caption(), "Software Upload complete") << c.name;
        EXPECT_EQ(form->upload().BlocksSent, 6) << c.name;
        expectMemoryHoldsRecords(file, link->unit().mainMemory());
        EXPECT_GT(link->unit().counters().faultsInjected, 0u) << c.name;
    }
}

// Capture is turned on before the run, and the unit's failure must turn it off. The final press
// turns it on again, which shows that the caption and the real state agree.
TEST_F(UploadTest, UnitReportedFailureHaltsAndClosesCapture)
{
    sim::UnitConfig config;
    config.failAtRequest = 3;
    makeForm(config);
    std::string file = makeRecordFile("failed", 6);
    pressButton(*form, "BtnCaptureFile");
    startUpload(file);
    ASSERT_TRUE(runUntilIdle());
    const ViewModel& v = form->View;
    EXPECT_EQ(v.Label2.caption(), "Upload failed");
    EXPECT_EQ(v.Label15.caption(), "Software upload halted");
    EXPECT_EQ(v.Label10.caption(), "Click on <Close> button");
    EXPECT_TRUE(v.BtnRepeatUpload.showing());
    EXPECT_TRUE(v.BtnBackToStart.showing());
    EXPECT_FALSE(form->CaptureEnabled());
    // The screen shows capture as it really is, and the button turns it on.
    EXPECT_EQ(v.BtnCaptureFile.caption(), "&Enable Capture File");
    EXPECT_EQ(v.Label11.caption(), "Disabled");
    std::string log = home.read("Capture.txt");
    EXPECT_NE(log.find("[info  ]  addr 000000"), std::string::npos);
    EXPECT_NE(log.find("UPLOAD FAILED"), std::string::npos);
    ASSERT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(jobs.results[0].kind, JobEnd::UnitFailure);
    pressButton(*form, "BtnCaptureFile");
    EXPECT_TRUE(form->CaptureEnabled());
}

TEST_F(UploadTest, GoBackIsOfferedOnlyOnceARunHasEnded)
{
    makeForm();
    std::string file = makeRecordFile("again", 3);
    startUpload(file);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(form->View.BtnBackToStart.showing());

    // From Repeat through the transfer at step 67 there is no way back to start; the button shows
    // again only when the second run ends.
    pressButton(*form, "BtnRepeatUpload");
    EXPECT_FALSE(form->View.BtnBackToStart.visible());
    ASSERT_TRUE(runUntilIdle(10));
    link->powerCycleUnit();
    pressButton(*form, "BtnStartRun");
    ASSERT_TRUE(runUntilStep(67));
    EXPECT_EQ(form->View.Label10.caption(), "DO NOT INTERRUPT UPLOAD");
    EXPECT_FALSE(form->View.BtnBackToStart.visible());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(form->View.BtnBackToStart.showing());
    ASSERT_EQ(jobs.results.size(), 2u);
    EXPECT_EQ(jobs.results[1].kind, JobEnd::Done);
}

// Each of the two erase error pairs writes one "ERASE ERROR: " line and one "BLOCK BASE INDEX: "
// line, and the erase still completes.
TEST_F(UploadTest, EraseErrorsAreShownThenTheUploadGoesOn)
{
    sim::UnitConfig config;
    config.eraseErrorPairs = 2;
    makeForm(config);
    std::string file = makeRecordFile("eraseerr", 3);
    startUpload(file);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(form->View.Label15.caption(), "Software Upload complete");
    int errors = 0, blocks = 0;
    for (const auto& line : history()) {
        // Each bool adds 0 or 1, so a history line is counted at most once per text.
        errors += line.find("ERASE ERROR: ") != std::string::npos;
        blocks += line.find("BLOCK BASE INDEX: ") != std::string::npos;
    }
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(blocks, 2);
    EXPECT_TRUE(historyHas("Erase complete"));
}

// Unlike the timeouts in UploadTimeoutTest, which offer both buttons, an unexpected erase reply
// ends with neither; the caption quotes the unit's line after its prefix.
TEST_F(UploadTest, UnexpectedEraseReplyStopsWithoutButtons)
{
    sim::UnitConfig config;
    config.eraseBlockTimeout = true;
    makeForm(config);
    startUpload(makeRecordFile("erasetimeout", 3));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(form->View.Label2.caption().rfind("unexpected response: ", 0), 0u) << form->View.Label2.caption();
    EXPECT_NE(form->View.Label2.caption().find("ERASE BLOCK TIMEOUT: "), std::string::npos);
    EXPECT_FALSE(form->View.BtnBackToStart.visible());
    EXPECT_FALSE(form->View.BtnRepeatUpload.visible());
}

TEST_F(UploadTest, SilentUnitGetsAtMost251Handshakes)
{
    sim::UnitConfig config;
    config.silent = true;
    makeForm(config);
    startUpload(makeRecordFile("silent", 1));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(form->View.Label2.caption(), "Timed out waiting for response");
    EXPECT_EQ(history().back(), "Timed out waiting for response");
    EXPECT_TRUE(form->View.BtnRepeatUpload.showing());
    // With no reply at all, TryCount stops at 251 handshake attempts before the timeout is shown.
    EXPECT_EQ(form->exchange().TryCount, 251);
}

TEST_F(UploadTest, UploadOverMidnightHasNoTime)
{
    makeForm();
    std::string file = makeRecordFile("midnight", 3);
    // The clock starts at 86399 s, one second before midnight, so the run passes 86400 and no
    // elapsed time is given.
    clock.now = 86400 - 1.0;
    startUpload(file);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(form->View.Label4.caption(), "Upload time was unavailable minutes");
}

TEST_F(UploadTest, ProgressLineAndGaugeCountUp)
{
    makeForm();
    startUpload(makeRecordFile("progress", 4));
    std::vector<std::string> lines;
    // A label is recorded only when it changes. Each new one must also be the newest history
    // entry, with the gauge shown and its maximum at the record count of 4. This loop has no tick
    // cap.
    while (form->job().SeqState != 0) {
        tick();
        const std::string& label = form->View.Label2.caption();
        if (label.rfind("Sending block", 0) == 0 && (lines.empty() || lines.back() != label)) {
            lines.push_back(label);
            EXPECT_EQ(history().back(), label);
            EXPECT_TRUE(form->View.Gauge.showing());
            EXPECT_EQ(form->View.Gauge.maxValue(), 4);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Sending block 1 of 4...", "Sending block 2 of 4...",
                                               "Sending block 3 of 4...", "Sending block 4 of 4..."}));
}

} // namespace
