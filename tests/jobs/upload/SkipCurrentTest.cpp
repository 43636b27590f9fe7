// An upload that asks the unit first, against simulated units in virtual
// time: a unit that holds the file is left as it is; one that holds other
// firmware, and one that does not answer, are uploaded.

#include "tests/support/CaseName.h"
#include "tests/support/JsonLine.h"
#include "tests/support/UnitFixture.h"

#include <algorithm>

namespace {

const std::string VersionQuery = "<0000/SWR?\r";
const std::string Go = "GO\r";

class SkipCurrentTest : public UnitFixture {
protected:
    std::string logPath() const { return home.file("uploads.jsonl"); }

    void makeUnit(sim::UnitConfig config)
    {
        recordWrites = true;
        makeForm(std::move(config));
        form->setJobLog(logPath(), "9.9");
        form->setSkipCurrent(true);
    }

    bool wrote(const std::string& text) const
    {
        return std::any_of(writes.begin(), writes.end(),
                           [&](const auto& w) { return std::string(w.begin(), w.end()) == text; });
    }

    JsonLine lastLogLine() const
    {
        const std::string text = home.read("uploads.jsonl");
        const auto end = text.rfind('\n', text.size() - 2);
        return JsonLine::parse(text.substr(end == std::string::npos ? 0 : end + 1));
    }
};

struct UnitCase {
    const char* name;
    bool runsApplication;
    bool holdsTheFile;
    // The unit is switched off and on once the job asks for it.
    bool powerCycled;
    JobEnd end;
    const char* result;
    const char* notice; // what the job said before uploading; empty: none
};

void PrintTo(const UnitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SkipCurrentTable : public SkipCurrentTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(SkipCurrentTable, OnlyAUnitWithoutTheFileIsWritten)
{
    const UnitCase& c = GetParam();
    const std::string file = makeRecordFile("service", 2000);
    sim::UnitConfig config;
    config.runsApplication = c.runsApplication;
    config.eraseTimeUs = 100'000;
    config.rebootTimeUs = 200'000;
    if (c.holdsTheFile)
        config.flashRecords = fileBytes(file);
    makeUnit(config);
    // Asked after the unit has been on a while, as a unit in service is.
    link->advance(2'000'000);
    startUpload(file);
    if (c.powerCycled) {
        ASSERT_TRUE(runUntilStep(44, 2000)) << form->View.Label2.caption();
        EXPECT_EQ(form->View.Label2.caption(), "POWER UP THE UNIT, NOW");
        link->powerCycleUnit();
    }
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(jobs.results[0].kind, c.end) << jobs.results[0].message;
    EXPECT_TRUE(wrote(VersionQuery));
    const bool written = c.end != JobEnd::Current;
    EXPECT_EQ(wrote(Go), written);
    EXPECT_EQ(link->unit().counters().recordsAccepted, written ? 2000u : 0u);
    expectMemoryHoldsRecords(file, link->unit().mainMemory());
    const JsonLine line = lastLogLine();
    EXPECT_EQ(line.text("result"), c.result);
    EXPECT_EQ(line.text("unitChecksum"), form->upload().UploadFileChecksum);
    if (*c.notice)
        EXPECT_NE(std::find(jobs.notices.begin(), jobs.notices.end(), std::string(c.notice)), jobs.notices.end());
    else
        EXPECT_TRUE(jobs.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Units, SkipCurrentTable,
    ::testing::Values(
        UnitCase{"HoldsTheFile", true, true, false, JobEnd::Current, "current", ""},
        UnitCase{"HoldsOtherFirmware", true, false, true, JobEnd::Verified, "verified",
                 "The unit holds other firmware (version 1.01, checksum 0000): uploading"},
        // Waiting in its boot block it answers no query, and takes "U" at once.
        UnitCase{"AnswersNoQuery", false, false, false, JobEnd::Verified, "verified",
                 "The unit did not tell what it holds (Timed out waiting for SWR=): uploading"}),
    CaseName());

TEST_F(SkipCurrentTest, ACurrentUnitIsShownAsDoneWithBothChecksums)
{
    const std::string file = makeRecordFile("current", 2000);
    sim::UnitConfig config;
    config.runsApplication = true;
    config.softwareVersion = "4.2";
    config.flashRecords = fileBytes(file);
    makeUnit(config);
    link->advance(2'000'000);
    startUpload(file);
    EXPECT_EQ(form->View.Label2.caption(), "Querying unit software version ...");
    // Nothing has been written, so stopping now would harm nothing.
    tick();
    EXPECT_EQ(form->unitStage(), JobControls::UnitStage::NotWritten);
    ASSERT_TRUE(runUntilIdle());
    const std::string checksum = form->upload().UploadFileChecksum;
    const ViewModel& v = form->View;
    EXPECT_EQ(v.Label15.caption(), "The unit already holds this firmware (version 4.2, checksum " + checksum +
                                       "); nothing was written");
    EXPECT_EQ(v.Label15.colour(), Colour::Green);
    EXPECT_EQ(v.Label12.caption(), "Unit memory checksum: " + checksum);
    EXPECT_EQ(v.Label8.caption(), "Upload file checksum: " + checksum);
    EXPECT_TRUE(v.BtnBackToStart.showing());
    EXPECT_EQ(jobs.results.at(0).message, v.Label15.caption());
    // Asked at the application's rate, the port is left there.
    EXPECT_EQ(form->Serial1.Baudrate(), 9600);
    EXPECT_EQ(lastLogLine().text("message"), v.Label15.caption());
}

TEST_F(SkipCurrentTest, AfterTheQuestionsTheUploadGoesAtItsOwnRate)
{
    const std::string file = makeRecordFile("rate", 5);
    sim::UnitConfig config;
    config.runsApplication = true;
    makeUnit(config);
    link->advance(2'000'000);
    startUpload(file, "57600");
    ASSERT_TRUE(runUntilStep(44, 2000));
    EXPECT_EQ(form->Serial1.Baudrate(), 57600);
    link->powerCycleUnit();
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(jobs.results.at(0).kind, JobEnd::Done) << jobs.results.at(0).message;
    EXPECT_EQ(link->unit().counters().recordsAccepted, 5u);
}

} // namespace
