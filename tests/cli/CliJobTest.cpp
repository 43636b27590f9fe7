// The command line's jobs on the job object and a simulated unit, in
// virtual time: what is printed and the exit status.

#include "jobs/factory/TargetImages.h"
#include "cli/CliJob.h"
#include "tests/support/UnitFixture.h"

#include <filesystem>
#include <sstream>

namespace {

// Runs CliJob on the fixture's form and simulated unit, collecting printed text in out and the
// exit status reported through the callback. run does not reset status, so it keeps the last
// reported value, or -1 if no job has reported yet.
class CliJobTest : public UnitFixture {
protected:
    std::ostringstream out;
    std::unique_ptr<CliJob> job;
    int status = -1;

    // A new unit and job object; the old job goes first, as it holds the old form.
    void fresh(sim::UnitConfig config = {})
    {
        job.reset();
        makeForm(std::move(config));
    }

    // Each call builds a new job; its last argument runs each proceed step at once. Ticks continue
    // until the job finishes or maxTicks is used up, so maxTicks 0 gives the job no ticks at all.
    // A fast run ticks by 1000 per step instead of SequencerTickUs.
    int run(CliJob::Kind kind, const std::string& file, int maxTicks = 100'000, bool fast = false)
    {
        job.reset();
        CliJob::Settings settings;
        settings.kind = kind;
        settings.file = file;
        settings.fast = fast;
        job = std::make_unique<CliJob>(
            *form, settings, out, [this](int s) { status = s; }, [](std::function<void()> proceed) { proceed(); });
        job->start();
        for (int i = 0; i < maxTicks && !job->finished(); ++i)
            tick(fast ? 1000 : SequencerTickUs);
        return status;
    }

    // The text must be followed by a newline, so it only matches where a printed line ends.
    bool printed(const std::string& line) const { return out.str().find(line + "\n") != std::string::npos; }
};

TEST_F(CliJobTest, SmallUploadSucceeds)
{
    fresh();
    EXPECT_EQ(run(CliJob::Kind::Upload, makeRecordFile("small", 3)), 0);
    // A three-record file is three blocks; the port opens at 38400 baud for an upload, and the run
    // ends with status 0.
    EXPECT_TRUE(printed("Port is open on Com 1 at 38400 baud"));
    EXPECT_TRUE(printed("Upload will be 3 blocks, less than 1 minute"));
    EXPECT_TRUE(printed("Got U,READY handshake"));
    EXPECT_TRUE(printed("Sending block 3 of 3... 100%"));
    EXPECT_TRUE(printed("Software Upload complete"));
    EXPECT_TRUE(printed("Program complete. <Go back to Start> or <Close>"));
}

TEST_F(CliJobTest, ExitStatusFollowsTheEnd)
{
    struct Case {
        const char* name;
        std::function<void(sim::UnitConfig&)> configure;
        int records;
        bool badTrailer;
        int status;
        const char* line;
    };
    std::vector<Case> cases = {
        {"verified", [](sim::UnitConfig&) {}, 2000, false, 0, "Checksums match, Upload successful"},
        {"mismatch", [](sim::UnitConfig&) {}, 2000, true, 1, "Checksums different, Upload failed"},
        {"unitFailed", [](sim::UnitConfig& c) { c.failAtRequest = 2; }, 3, false, 1, "Software upload halted"},
        {"timeOut", [](sim::UnitConfig& c) { c.silent = true; }, 3, false, 1, "Timed out waiting for response"},
        {"eraseTimeout", [](sim::UnitConfig& c) { c.eraseBlockTimeout = true; }, 3, false, 1, "unexpected response: "},
    };
    for (const Case& c : cases) {
        sim::UnitConfig config;
        c.configure(config);
        fresh(config);
        out.str("");
        std::string file = makeRecordFile(c.name, c.records);
        // The last four bytes of the record file are overwritten with FFFF, which this case
        // expects to end in a checksum mismatch and status 1.
        if (c.badTrailer) {
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(-4, std::ios::end);
            f.write("FFFF", 4);
        }
        EXPECT_EQ(run(CliJob::Kind::Upload, file), c.status) << c.name;
        EXPECT_NE(out.str().find(c.line), std::string::npos) << c.name << "\n" << out.str();
        // Unit replies are printed as one line each.
        EXPECT_EQ(out.str().find('\r'), std::string::npos) << c.name << "\n" << out.str();
    }
}

TEST_F(CliJobTest, DoNotInterruptIsPrintedWhenTheUnitHasAnswered)
{
    fresh();
    EXPECT_EQ(run(CliJob::Kind::Upload, makeRecordFile("order", 2)), 0);
    const std::string text = out.str();
    auto powerUp = text.find("POWER UP THE UNIT, NOW\n");
    auto warning = text.find("DO NOT INTERRUPT UPLOAD\n");
    auto ready = text.find("Got U,READY handshake\n");
    ASSERT_NE(warning, std::string::npos) << text;
    // The warning must exist and come after the power-up line and before the READY handshake.
    EXPECT_LT(powerUp, warning) << text;
    EXPECT_LT(warning, ready) << text;
}

TEST_F(CliJobTest, ProgressOnANarrowTerminalIsDrawnOnceAndFits)
{
    fresh();
    CliJob::Settings settings;
    settings.kind = CliJob::Kind::Upload;
    settings.terminal = true;
    settings.columns = 50;
    double now = 0;
    // Each call returns one second more than the last, so the clock moves on with every draw.
    settings.seconds = [&now] { return now += 1; };
    settings.file = makeRecordFile("narrow", 40);
    job = std::make_unique<CliJob>(
        *form, settings, out, [this](int s) { status = s; }, [](std::function<void()> proceed) { proceed(); });
    job->start();
    for (int i = 0; i < 100'000 && !job->finished(); ++i)
        tick();
    EXPECT_EQ(status, 0);
    int draws = 0;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = 0;
        // Each draw is a carriage return, the text and ESC[K; the text must fit in columns minus
        // one, here 49 characters.
        while ((at = line.find('\r', at)) != std::string::npos) {
            ++at;
            std::size_t end = line.find("\x1b[K", at);
            ASSERT_NE(end, std::string::npos);
            EXPECT_LE(end - at, 49u) << line.substr(at, end - at);
            ++draws;
        }
    }
    // One draw per block, so 40 records give exactly 40 draws.
    EXPECT_EQ(draws, 40);
}

TEST_F(CliJobTest, LostPortExitsWithOne)
{
    sim::UnitConfig config;
    config.vanishAfterRecords = 5;
    fresh(config);
    // The unit vanishes after 5 of 10 records, so the last progress line is at 50%. The job exits
    // 1 with a single error naming the device and "No such device" from lastError.
    EXPECT_EQ(run(CliJob::Kind::Upload, makeRecordFile("vanish", 10)), 1);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], "Port /dev/sim1 was lost: No such device");
    EXPECT_TRUE(printed("Sending block 5 of 10... 50%"));
}

TEST_F(CliJobTest, PortAndFileErrorsExitWithTwo)
{
    fresh();
    // A failing open, a wrong file extension and a too-short TUF file each exit with 2. Each case
    // starts from a fresh form and unit.
    link->setOpenResult(serial::IE_BADID);
    EXPECT_EQ(run(CliJob::Kind::Upload, makeRecordFile("noport", 1)), 2);
    EXPECT_TRUE(printed("Port did not open on Com 1 at 38400 baud"));

    fresh();
    home.write("notes.txt", "hello");
    EXPECT_EQ(run(CliJob::Kind::Upload, home.file("notes.txt")), 2);
    EXPECT_TRUE(printed("Unexpected file extension (TXT), choose another file"));

    fresh();
    home.write("short.TUF", "12345");
    EXPECT_EQ(run(CliJob::Kind::Upload, home.file("short.TUF")), 2);
    EXPECT_EQ(ui.errors.size(), 1u);
}

TEST_F(CliJobTest, ConvertRunsItsStepsWithoutWaitingForTicks)
{
    fresh();
    home.write("fw.h86", ":100000000102030405060708090A0B0C0D0E0F1068\n:00000001FF\n");
    const double before = clock.now;
    // With maxTicks 0 the convert job has to finish inside start, and the virtual clock must not
    // have moved.
    EXPECT_EQ(run(CliJob::Kind::Convert, home.file("fw.h86"), 0), 0);
    EXPECT_TRUE(job->finished());
    EXPECT_EQ(clock.now, before);
    EXPECT_TRUE(printed("Records: 1"));
    EXPECT_TRUE(home.exists("fw.TUF"));
}

TEST_F(CliJobTest, ConvertPrintsRecordsAndChecksum)
{
    fresh();
    home.write("fw.h86", ":100000000102030405060708090A0B0C0D0E0F1068\n:00000001FF\n");
    EXPECT_EQ(run(CliJob::Kind::Convert, home.file("fw.h86")), 0);
    EXPECT_TRUE(printed("Records: 1"));
    EXPECT_NE(out.str().find("Data file conversion complete, chksum="), std::string::npos);
    EXPECT_TRUE(home.exists("fw.TUF"));

    out.str("");
    // Converting the TUF written by the first run must also succeed, with no error shown.
    EXPECT_EQ(run(CliJob::Kind::Convert, home.file("fw.TUF")), 0);
    EXPECT_TRUE(printed("Records: 1"));
    EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();

    home.write("bad.h86", ":10000000XX\n");
    out.str("");
    // Input that is not hex exits with 2 and leaves neither output file behind.
    EXPECT_EQ(run(CliJob::Kind::Convert, home.file("bad.h86")), 2);
    EXPECT_FALSE(home.exists("bad.TUF"));
    EXPECT_FALSE(home.exists("bad.BIN"));
}

// A fault of the program inside a step ends that job as a program error; the
// command line goes on to its exit status.
TEST_F(CliJobTest, ExceptionInsideAStepEndsTheJobNotTheProgram)
{
    fresh();
    home.write("fw.h86", ":02000004800179\n:100000000102030405060708090A0B0C0D0E0F1068\n:00000001FF\n");
    // The warning handler throws from inside a step. The job reports one program error naming step
    // 124, exits 1 and leaves SeqState at 0.
    ui.onWarning = [](const std::string&) { throw std::runtime_error("out of order"); };
    EXPECT_EQ(run(CliJob::Kind::Convert, home.file("fw.h86")), 1);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], "Program error in step 124: out of order");
    EXPECT_EQ(job->outcome().end, JobEnd::ProgramError);
    EXPECT_EQ(form->job().SeqState, 0);
}

TEST_F(CliJobTest, FactoryJobPrintsTheHistory)
{
    // Fast transfer changes the pace of the flash-code phase, nothing else.
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "steps");
        sim::UnitConfig config;
        config.jumpersFitted = true;
        fresh(config);
        out.str("");
        // Both passes must reach status 0, print the same checksum and leave the unit's boot flash
        // with checksum 4CE9.
        EXPECT_EQ(run(CliJob::Kind::Factory, "", 100'000, fast), 0);
        EXPECT_TRUE(printed("Port is open on Com 1 at 19200 baud"));
        EXPECT_TRUE(printed("Checksum is 4CE9"));
        EXPECT_TRUE(printed("Sending block 45 of 45... 100%"));
        EXPECT_TRUE(printed("FlashCode Upload complete"));
        EXPECT_NE(out.str().find("Factory Upload completed in "), std::string::npos);
        EXPECT_EQ(link->unit().bootFlash().checksum(), 0x4CE9);
    }
}

TEST_F(CliJobTest, FactoryFailureExitsWithOne)
{
    sim::UnitConfig config;
    config.jumpersFitted = true;
    config.identificationByte = 0xA5;
    fresh(config);
    EXPECT_EQ(run(CliJob::Kind::Factory, ""), 1);
    // An unexpected identification byte is printed in hex, and the job exits 1.
    EXPECT_TRUE(printed("Got C161 response: 0xA5"));
}

TEST_F(CliJobTest, FactoryJobTellsWhyItEnded)
{
    struct Case {
        const char* name;
        std::function<void(sim::UnitConfig&, const TempDir&)> configure;
        int status;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"unitReportsFailure", [](sim::UnitConfig& c, const TempDir&) { c.failAtRequest = 9; }, 1, "Upload failed"},
        {"eraseTimeout", [](sim::UnitConfig& c, const TempDir&) { c.eraseBlockTimeout = true; }, 1,
         "unexpected response: "},
        {"workFileBlocked",
         [](sim::UnitConfig&, const TempDir& home) { std::filesystem::create_directory(home.file("Reserved.BIN")); }, 2,
         "Bootstrap Upload complete"},
    };
    for (const Case& c : cases) {
        sim::UnitConfig config;
        config.jumpersFitted = true;
        // Each case expects the bootstrap's own Loader2 bytes rather than the default set in the
        // unit config.
        config.expectedLoader2 = bootstrap::Loader2Bytes();
        c.configure(config, home);
        fresh(config);
        out.str("");
        EXPECT_EQ(run(CliJob::Kind::Factory, ""), c.status) << c.name;
        EXPECT_NE(out.str().find(c.line), std::string::npos) << c.name << "\n" << out.str();
        // The last bootstrap line is told, not only every 50th.
        EXPECT_TRUE(printed("Sending line 163...")) << c.name << "\n" << out.str();
        // The blocking directory is removed so it cannot affect the next case; remove_all does
        // nothing when the path is absent.
        std::filesystem::remove_all(home.file("Reserved.BIN"));
    }
}

TEST_F(CliJobTest, InterruptClosesCaptureAndPort)
{
    fresh();
    CliJob::Settings settings;
    settings.kind = CliJob::Kind::Upload;
    settings.capture = true;
    settings.file = makeRecordFile("interrupted", 500);
    job = std::make_unique<CliJob>(
        *form, settings, out, [this](int s) { status = s; }, [](std::function<void()> proceed) { proceed(); });
    job->start();
    for (int i = 0; i < 100; ++i)
        tick();
    ASSERT_TRUE(form->CaptureEnabled());
    // After 100 ticks a 500-record upload is still in progress, at SeqState 67.
    ASSERT_EQ(form->job().SeqState, 67);
    job->interrupt();
    // 130 is the usual exit status for an interrupt (128 plus SIGINT's 2); capture and the port
    // must both be closed and the sequencer must be back at 0.
    EXPECT_EQ(status, 130);
    EXPECT_FALSE(form->CaptureEnabled());
    EXPECT_FALSE(form->Serial1.Active());
    EXPECT_EQ(form->job().SeqState, 0);
}

} // namespace
