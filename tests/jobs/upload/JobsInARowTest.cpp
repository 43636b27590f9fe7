// Jobs one after another in one job object, as in one window: each job
// shows and logs only what is its own.

#include "app/gui/ButtonRequests.h"
#include "jobs/factory/TargetImages.h"
#include "tests/support/JournalLines.h"
#include "tests/support/JsonLine.h"
#include "tests/support/UnitFixture.h"

#include <filesystem>
#include <sstream>

namespace {

class JobsInARowTest : public UnitFixture {
protected:
    void makeLoggedForm(bool jumpers)
    {
        sim::UnitConfig config;
        config.jumpersFitted = jumpers;
        config.expectedLoader2 = bootstrap::Loader2Bytes();
        makeForm(config);
        form->setJobLog(home.file("uploads.jsonl"), "test");
    }

    void runUpload(int records)
    {
        form->setFastTransfer(true);
        startUpload(makeRecordFile("fw", records));
        ASSERT_TRUE(runUntilIdle());
        pressButton(*form, "BtnBackToStart");
    }

    void runFactory()
    {
        pressButton(*form, "BtnBoot");
        ASSERT_TRUE(runUntilIdle(100));
        pressButton(*form, "BtnGoOn");
        ASSERT_TRUE(runUntilIdle());
        pressButton(*form, "BtnBackToStart");
    }

    std::vector<JsonLine> lines() const
    {
        std::vector<JsonLine> result;
        std::istringstream text(home.exists("uploads.jsonl") ? home.read("uploads.jsonl") : "");
        for (std::string line; std::getline(text, line);) {
            // A unit's end lines; its started line is checked where it is written.
            if (!isStartedLine(line))
                result.push_back(JsonLine::parse(line));
        }
        return result;
    }

    static std::string field(const JsonLine& line, const char* name) { return line.text(name); }
};

TEST_F(JobsInARowTest, EachJobLogsOnlyItsOwnValues)
{
    struct Case {
        const char* name;
        bool jumpers;
        bool firstIsUpload;
        const char* firstResult;
        const char* secondResult; // of a factory job that does not meet its chip
    };
    const Case cases[] = {
        {"factory job after a verified upload", false, true, "verified", "time-out"},
        {"failed factory job after a good one", true, false, "done", "time-out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(home.file("uploads.jsonl"));
        makeLoggedForm(c.jumpers);
        if (c.firstIsUpload)
            runUpload(2000);
        else
            runFactory();
        // The chip is not met again: the unit runs its upload or its
        // bootstrap image now.
        runFactory();
        const auto written = lines();
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(field(written[0], "result"), c.firstResult);
        EXPECT_GT(written[0].integer("records"), 0);
        const JsonLine& second = written[1];
        EXPECT_EQ(field(second, "kind"), "factory");
        EXPECT_EQ(field(second, "result"), c.secondResult);
        EXPECT_EQ(second.integer("records"), 0);
        EXPECT_EQ(field(second, "fileChecksum"), "");
        EXPECT_EQ(field(second, "unitChecksum"), "");
    }
}

TEST_F(JobsInARowTest, StatusLineIsBlueAgainAfterAPortLoss)
{
    makeLoggedForm(false);
    startUpload(makeRecordFile("fw", 20));
    ASSERT_TRUE(runUntilStep(67));
    // The adapter is pulled mid-transfer.
    form->Serial1.setActive(false);
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(jobs.results.back().kind, JobEnd::PortLost);
    EXPECT_EQ(form->View.Label2.colour(), Colour::Red);

    pressButton(*form, "BtnBackToStart");
    link->powerCycleUnit();
    startUpload(home.file("fw.TUF"));
    ASSERT_TRUE(runUntilStep(67));
    EXPECT_EQ(form->View.Label2.colour(), Colour::Blue);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(jobs.results.back().kind, JobEnd::Done);
}

// The log's start and duration are those of the run with the unit, not of
// the file choosing before it, and a failed job ends when it failed, not
// when the user closed the error box.
TEST_F(JobsInARowTest, LogTimesAreTheJobsOwn)
{
    makeLoggedForm(false);
    pressButton(*form, "Btn2Upload");
    ASSERT_TRUE(runUntilIdle(100));
    clock.now += 600; // ten minutes with the file dialog
    const std::string file = makeRecordFile("fw", 20);
    ui.nextFile = file;
    pressButton(*form, "BtnChooseFile");
    ASSERT_TRUE(runUntilIdle(1000));
    const std::string started = clock.isoTimestamp();
    pressButton(*form, "BtnStartRun");
    ASSERT_TRUE(runUntilStep(67));
    const double failedAt = clock.now;
    form->Serial1.setActive(false);
    ui.whileErrorShown = [this] { clock.now += 300; }; // the box stays open five minutes
    ASSERT_TRUE(runUntilIdle());
    ui.whileErrorShown = nullptr;

    const auto written = lines();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(field(written[0], "result"), "port lost");
    EXPECT_EQ(field(written[0], "start"), started);
    const double duration = written[0].number("durationSeconds");
    EXPECT_LT(duration, 120.0);
    clock.now = failedAt + SequencerTickSeconds;
    EXPECT_EQ(field(written[0], "end"), clock.isoTimestamp());
}

} // namespace
