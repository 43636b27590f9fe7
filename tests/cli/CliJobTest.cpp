// The command line's jobs on the job object and a simulated unit, in
// virtual time: what is printed and the exit status.

#include "bootstrap/TargetImages.h"
#include "cli/CliJob.h"
#include "tests/support/UnitFixture.h"

#include <sstream>

namespace {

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

    int run(CliJob::Kind kind, const std::string& file, int maxTicks = 100'000)
    {
        job.reset();
        CliJob::Settings settings;
        settings.kind = kind;
        settings.file = file;
        ui.nextFile = file;
        job = std::make_unique<CliJob>(*form, settings, out, [this](int s) { status = s; },
                                       [](std::function<void()> proceed) { proceed(); });
        job->start();
        for (int i = 0; i < maxTicks && !job->finished(); ++i)
            tick();
        return status;
    }

    bool printed(const std::string& line) const { return out.str().find(line + "\n") != std::string::npos; }
};

TEST_F(CliJobTest, SmallUploadSucceeds)
{
    fresh();
    EXPECT_EQ(run(CliJob::Kind::Upload, makeRecordFile("small", 3)), 0);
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
        if (c.badTrailer) {
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(-4, std::ios::end);
            f.write("FFFF", 4);
        }
        EXPECT_EQ(run(CliJob::Kind::Upload, file), c.status) << c.name;
        EXPECT_NE(out.str().find(c.line), std::string::npos) << c.name << "\n" << out.str();
    }
}

TEST_F(CliJobTest, PortAndFileErrorsExitWithTwo)
{
    fresh();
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

TEST_F(CliJobTest, ConvertPrintsRecordsAndChecksum)
{
    fresh();
    home.write("fw.h86", ":100000000102030405060708090A0B0C0D0E0F1068\n:00000001FF\n");
    EXPECT_EQ(run(CliJob::Kind::Convert, home.file("fw.h86")), 0);
    EXPECT_TRUE(printed("Records: 1"));
    EXPECT_NE(out.str().find("Data file conversion complete, chksum="), std::string::npos);
    EXPECT_TRUE(home.exists("fw.TUF"));

    out.str("");
    EXPECT_EQ(run(CliJob::Kind::Convert, home.file("fw.TUF")), 0);
    EXPECT_TRUE(printed("Records: 1"));
    EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();

    home.write("bad.h86", ":10000000XX\n");
    out.str("");
    EXPECT_EQ(run(CliJob::Kind::Convert, home.file("bad.h86")), 2);
    EXPECT_FALSE(home.exists("bad.TUF"));
    EXPECT_FALSE(home.exists("bad.BIN"));
}

TEST_F(CliJobTest, FactoryJobPrintsTheHistory)
{
    sim::UnitConfig config;
    config.jumpersFitted = true;
    fresh(config);
    EXPECT_EQ(run(CliJob::Kind::Factory, ""), 0);
    EXPECT_TRUE(printed("Port is open on Com 1 at 19200 baud"));
    EXPECT_TRUE(printed("Checksum is 4CE9"));
    EXPECT_TRUE(printed("Sending block 45 of 45... 100%"));
    EXPECT_TRUE(printed("FlashCode Upload complete"));
    EXPECT_NE(out.str().find("Factory Upload completed in "), std::string::npos);
}

TEST_F(CliJobTest, FactoryFailureExitsWithOne)
{
    sim::UnitConfig config;
    config.jumpersFitted = true;
    config.identificationByte = 0xA5;
    fresh(config);
    EXPECT_EQ(run(CliJob::Kind::Factory, ""), 1);
    EXPECT_NE(out.str().find("Got C161 response: "), std::string::npos);
}

TEST_F(CliJobTest, InterruptClosesCaptureAndPort)
{
    fresh();
    CliJob::Settings settings;
    settings.kind = CliJob::Kind::Upload;
    settings.capture = true;
    ui.nextFile = makeRecordFile("interrupted", 500);
    job = std::make_unique<CliJob>(*form, settings, out, [this](int s) { status = s; },
                                   [](std::function<void()> proceed) { proceed(); });
    job->start();
    for (int i = 0; i < 100; ++i)
        tick();
    ASSERT_TRUE(form->CaptureEnabled());
    ASSERT_EQ(form->SeqState, 67);
    job->interrupt();
    EXPECT_EQ(status, 130);
    EXPECT_FALSE(form->CaptureEnabled());
    EXPECT_FALSE(form->Serial1.Active());
    EXPECT_EQ(form->SeqState, 0);
}

} // namespace
