// The log of every job that met a unit: one whole line of JSON per job,
// whatever the end, and nothing for work that never met one.

#include "jobs/factory/TargetImages.h"
#include "tests/support/UnitFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>

namespace {

class JobLogTest : public UnitFixture {
protected:
    // The log lives in the fixture's home directory, so every job object given this path appends
    // to the same file.
    std::string log() const { return home.file("uploads.jsonl"); }

    void makeLoggedForm(sim::UnitConfig config = {})
    {
        makeForm(std::move(config));
        // Set after makeForm, because makeForm resets form and builds a new job object; a log set
        // earlier would go with the old one.
        form->setJobLog(log(), "9.9");
    }

    std::vector<QJsonObject> lines() const
    {
        std::vector<QJsonObject> result;
        // No file at all counts as no lines, which is what a job that never met a unit is expected
        // to leave.
        if (!home.exists("uploads.jsonl"))
            return result;
        std::istringstream text(home.read("uploads.jsonl"));
        // Each line is parsed on its own, so two writes interleaved into one line fail the parse
        // and show the broken text; the failed line is still counted.
        for (std::string line; std::getline(text, line);) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
            result.push_back(document.object());
        }
        return result;
    }

    static std::string field(const QJsonObject& line, const char* name)
    {
        // A missing or non-string field reads as an empty string.
        return line.value(name).toString().toStdString();
    }
};

// configure puts a fault into the simulated unit before the form is built; result and message are
// the log fields that fault must produce.
struct LogCase {
    const char* name;
    std::function<void(sim::UnitConfig&)> configure;
    const char* result;
    const char* message;
};

TEST_F(JobLogTest, EachEndOfAnUploadIsOneLine)
{
    const std::vector<LogCase> cases = {
        {"done", [](sim::UnitConfig&) {}, "done", "Software Upload complete"},
        {"unitFailure", [](sim::UnitConfig& c) { c.failAtRequest = 2; }, "unit failure", "Upload failed"},
        {"portLost", [](sim::UnitConfig& c) { c.vanishAfterRecords = 2; }, "port lost",
         "Port /dev/sim1 was lost: No such device"},
        {"timeOut", [](sim::UnitConfig& c) { c.silent = true; }, "time-out", "Timed out waiting for response"},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed for each case, so the count of one line belongs to this case alone.
        std::filesystem::remove(log());
        sim::UnitConfig config;
        c.configure(config);
        makeLoggedForm(config);
        const std::string file = makeRecordFile("fw", 3);
        startUpload(file);
        ASSERT_TRUE(runUntilIdle());
        const auto written = lines();
        // Every end, the fault ones included, writes exactly one line.
        ASSERT_EQ(written.size(), 1u);
        const QJsonObject& line = written[0];
        EXPECT_EQ(field(line, "kind"), "upload");
        EXPECT_EQ(field(line, "port"), "1");
        EXPECT_EQ(field(line, "device"), "/dev/sim1");
        EXPECT_EQ(field(line, "file"), file);
        // The checksum is the text after the three records of 135 bytes each, that is substr(405)
        // of the .TUF file.
        EXPECT_EQ(field(line, "fileChecksum"), home.read("fw.TUF").substr(3 * 135));
        EXPECT_EQ(line.value("records").toInt(), 3);
        EXPECT_EQ(field(line, "result"), c.result);
        EXPECT_EQ(field(line, "message"), c.message);
        EXPECT_EQ(field(line, "version"), "9.9");
        // Only the date and the 'T' are compared, not the time of day.
        EXPECT_EQ(field(line, "start").substr(0, 11), "2026-12-12T");
        // A string comparison of ISO timestamps, which follows time order while both share one
        // format and offset.
        EXPECT_GE(field(line, "end"), field(line, "start"));
        EXPECT_GT(line.value("durationSeconds").toDouble(), 0.0);
    }
}

TEST_F(JobLogTest, VerifiedUploadAndFactoryJobCarryTheUnitsAccount)
{
    makeLoggedForm();
    startUpload(makeRecordFile("big", 2000));
    ASSERT_TRUE(runUntilIdle());
    sim::UnitConfig jumpered;
    jumpered.jumpersFitted = true;
    jumpered.expectedLoader2 = bootstrap::Loader2Bytes();
    // makeLoggedForm replaces the job object but keeps the same log path, so the factory job
    // appends a second line after the upload's.
    makeLoggedForm(jumpered);
    form->BtnBootClick();
    ASSERT_TRUE(runUntilIdle(100));
    // Boot then Go On runs the factory job on the jumpered unit.
    form->BtnGoOnClick();
    ASSERT_TRUE(runUntilIdle());

    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(field(written[0], "result"), "verified");
    // The unit's checksum must match the one computed from the file.
    EXPECT_EQ(field(written[0], "unitChecksum"), field(written[0], "fileChecksum"));
    EXPECT_EQ(field(written[1], "kind"), "factory");
    EXPECT_EQ(field(written[1], "file"), "MemoFlshCode");
    EXPECT_EQ(field(written[1], "fileChecksum"), "4CE9");
    EXPECT_EQ(written[1].value("records").toInt(), 45);
    EXPECT_EQ(field(written[1], "result"), "done");
}

TEST_F(JobLogTest, WorkThatNeverMetAUnitLeavesNoLine)
{
    makeLoggedForm();
    // A conversion, opening the upload screen and going back never send anything to a unit, so
    // none of them may add a line.
    form->StartConversion(makeRecordFile("converted", 3));
    ASSERT_TRUE(runUntilIdle(100));
    form->Btn2UploadClick();
    ASSERT_TRUE(runUntilIdle(100));
    form->BtnBackToStartClick();
    EXPECT_TRUE(lines().empty());
}

TEST_F(JobLogTest, JobsEndingTogetherWriteWholeLines)
{
    // A second job object, on its own unit, writing the same log.
    makeLoggedForm();
    // The second job object has its own clock, interface and simulated unit and shares only the
    // home directory and the log path.
    FakeClock otherClock;
    RecordingUi otherUi;
    auto otherBackend = std::make_unique<sim::VirtualLink>(sim::UnitConfig{});
    sim::VirtualLink* otherLink = otherBackend.get();
    TForm1 other(otherUi, otherClock, std::move(otherBackend), home.path(), [](int) { return "/dev/other"; });
    other.FormActivate();
    other.setJobLog(log(), "9.9");
    const std::string file = makeRecordFile("shared", 5);

    startUpload(file);
    other.Btn2UploadClick();
    // This object is outside the fixture, so its line and its timer are moved by hand, 50,000 µs
    // of line per timer call.
    for (int i = 0; i < 100 && other.job().SeqState != 0; ++i) {
        otherLink->advance(50'000);
        other.Timer1Timer();
    }
    otherUi.nextFile = file;
    other.BtnChooseFileClick();
    other.BtnStartRunClick();
    // Both objects are stepped in turn until both are idle, so their uploads run side by side and
    // end close together.
    for (int i = 0; i < 10'000 && (form->job().SeqState != 0 || other.job().SeqState != 0); ++i) {
        tick();
        otherClock.now += 0.05;
        otherLink->advance(50'000);
        other.Timer1Timer();
    }
    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    std::vector<std::string> devices = {field(written[0], "device"), field(written[1], "device")};
    // Sorted because which job ends first is not fixed.
    std::sort(devices.begin(), devices.end());
    EXPECT_EQ(devices, (std::vector<std::string>{"/dev/other", "/dev/sim1"}));
}

} // namespace
