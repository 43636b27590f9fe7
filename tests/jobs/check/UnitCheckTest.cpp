// The check of what a unit holds, against simulated units in virtual time:
// its verdict, the bytes on the wire and when they went, the log line.

#include "firmware/ImageFile.h"
#include "firmware/UploadRecordFile.h"
#include "jobs/HostName.h"
#include "jobs/JobLog.h"
#include "jobs/SequencerTick.h"
#include "jobs/check/UnitCheck.h"
#include "sim/VirtualLink.h"
#include "tests/support/CaseName.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/JsonLine.h"
#include "tests/support/Platform.h"
#include "tests/support/WriteRecorder.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// The two queries the check sends, as raw text on the wire; the tests compare each recorded write
// against them.
const std::string VersionQuery = "<0000/SWR?\r";
const std::string ChecksumQuery = "<0000/FCS?\r";

// The check's own text, line by line.
class TextRecorder : public RecordingObserver {
public:
    // Collects every jobText line; the results the tests read from events.results are kept by
    // RecordingObserver.
    std::vector<std::string> lines;
    void jobText(const JobText& text) override { lines.push_back(text.text); }
};

// Builds one UnitCheck on a simulated unit and drives it tick by tick in virtual time, recording
// each write and the tick it went out on.
class UnitCheckFixture {
protected:
    TempDir home;
    FakeClock clock;
    TextRecorder events;
    // Borrowed from the check, which owns the link through the WriteRecorder; it stays valid while
    // check lives and lets tests advance and steer the unit.
    sim::VirtualLink* link = nullptr;
    std::vector<std::vector<uint8_t>> writes;
    // The tick on which each write went out (0: at the start).
    std::vector<int> writeTicks;
    std::unique_ptr<UnitCheck> check;
    JobObservers::Subscription subscription;
    UnitRecordTags tags;
    // Ticks run since start; noteWrites stamps new writes with this count.
    int ticks = 0;

    std::string logPath() const { return home.file("uploads.jsonl"); }

    // An empty fileChecksum leaves nothing to compare against, and the check then reports the
    // unit's answers and ends as Done.
    void makeCheck(sim::UnitConfig config, std::string fileChecksum = {})
    {
        auto virtualLink = std::make_unique<sim::VirtualLink>(std::move(config));
        // The raw pointer is taken before the link moves into the WriteRecorder, which appends
        // each write to writes.
        link = virtualLink.get();
        UnitCheck::Settings settings;
        settings.port = "1";
        settings.fileChecksum = std::move(fileChecksum);
        settings.file = "fw.TUF";
        settings.logPath = logPath();
        settings.version = "9.9";
        settings.tags = tags;
        // The lambda maps port "1" to /dev/sim1, the device name that the log line and the
        // lost-port message carry.
        check = std::make_unique<UnitCheck>(
            clock, std::make_unique<WriteRecorder>(std::move(virtualLink), writes),
            [](int n) { return "/dev/sim" + std::to_string(n); }, settings);
        subscription = check->subscribe(events);
    }

    // Pads writeTicks with the current tick up to the length of writes, so the two lists match
    // index for index; several writes in one tick share its number.
    void noteWrites()
    {
        while (writeTicks.size() < writes.size())
            writeTicks.push_back(ticks);
    }

    void start()
    {
        check->start();
        noteWrites();
    }

    void tick()
    {
        ++ticks;
        // Wraps the clock at 86400 s so it stays a time of day; the link then moves by the same
        // step before the check's tick runs.
        clock.now = std::fmod(clock.now + SequencerTickSeconds, 86400.0);
        link->advance(SequencerTickUs);
        check->tick();
        noteWrites();
    }

    // Ticks until the check ends; false if it has not after maxTicks.
    bool runUntilEnded(int maxTicks = 1000)
    {
        // Stops as soon as the check reports ended, so a check that ends on tick 3 sees just three
        // ticks.
        for (int i = 0; i < maxTicks && !check->ended(); ++i)
            tick();
        return check->ended();
    }

    std::vector<std::string> writtenTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& w : writes)
            texts.emplace_back(w.begin(), w.end());
        return texts;
    }

    // An upload record file as the conversion makes it; returns its path.
    std::string makeRecordFile(int records)
    {
        // Fills blocks of 128 bytes at offsets r*128, each with its own pattern; for block 1, byte
        // 1 is (7 + 13) & 0x7F = 20.
        firmware::ImageFile image = firmware::CreateImageFile(home.file("fw.BIN"), firmware::SoftwareBlockCount);
        std::vector<uint8_t> block(128);
        for (int r = 0; r < records; ++r) {
            for (int i = 0; i < 128; ++i)
                block[static_cast<std::size_t>(i)] = static_cast<uint8_t>((r * 7 + i * 13) & 0x7F);
            image.write(static_cast<uint32_t>(r * 128), block);
        }
        // Converts the image into the record file; its trailer serves as the file checksum in the
        // cases below.
        firmware::MakeUploadRecordFile(image, home.file("fw.TUF"));
        return home.file("fw.TUF");
    }

    std::vector<uint8_t> fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Fails the test unless the log holds exactly one line, then parses that line.
    JsonLine onlyLogLine() const
    {
        const std::string text = home.read("uploads.jsonl");
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        return JsonLine::parse(text.substr(0, text.find('\n')));
    }
};

// What the unit holds, and what the check makes of it.
struct UnitCase {
    const char* name;
    bool runsApplication;
    bool holdsFile; // the file's records are in the unit's flash
    // A silent unit answers nothing, even with its application running.
    bool silent;
    bool withFile;
    JobEnd end;
    std::string message;
    // Each write as text, in order, with its tick at the same index in wireTicks.
    std::vector<std::string> wire;
    std::vector<int> wireTicks;
    std::string unitChecksum; // "file": the file's trailer
    // How long the unit has been on when the check starts: one with firmware
    // hears only "U" in its boot window after power-up.
    int64_t unitOnUs = 0;
};

void PrintTo(const UnitCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnitCheckTable : public UnitCheckFixture, public ::testing::TestWithParam<UnitCase> {};

TEST_P(UnitCheckTable, VerdictBytesAndLog)
{
    const UnitCase& c = GetParam();
    const std::string file = makeRecordFile(5);
    const std::string trailer = firmware::ReadRecordFile(file).trailer();
    sim::UnitConfig config;
    config.runsApplication = c.runsApplication;
    config.silent = c.silent;
    // Loads the record file's bytes into flash, so the unit's checksum equals the file's trailer.
    if (c.holdsFile)
        config.flashRecords = fileBytes(file);
    makeCheck(config, c.withFile ? trailer : std::string());
    // Puts the unit past its boot window, or leaves it just switched on at 0, before the check
    // starts.
    link->advance(c.unitOnUs);

    start();
    ASSERT_TRUE(runUntilEnded());

    ASSERT_EQ(events.results.size(), 1u);
    EXPECT_EQ(events.results[0].kind, c.end);
    EXPECT_EQ(events.results[0].message, c.message);
    EXPECT_EQ(writtenTexts(), c.wire);
    EXPECT_EQ(writeTicks, c.wireTicks);
    EXPECT_EQ(link->baudRate(), 9600u);
    // "file" stands for the trailer, which is known only once the record file exists.
    const std::string unitChecksum = c.unitChecksum == "file" ? trailer : c.unitChecksum;
    EXPECT_EQ(check->unitChecksum(), unitChecksum);
    // Only a unit that runs its application and is not silent reports a version, 1.01 in the
    // simulation.
    EXPECT_EQ(check->softwareVersion(), c.runsApplication && !c.silent ? "1.01" : "");
    // The port is let go at the end.
    EXPECT_FALSE(check->port().Active());

    const JsonLine line = onlyLogLine();
    EXPECT_EQ(line.text("kind"), "check");
    EXPECT_EQ(line.text("result"), JobEndText(c.end));
    EXPECT_EQ(line.text("unitChecksum"), unitChecksum);
    EXPECT_EQ(line.text("fileChecksum"), c.withFile ? trailer : "");
    EXPECT_EQ(line.text("device"), "/dev/sim1");
    EXPECT_EQ(line.text("message"), c.message);
    EXPECT_EQ(line.text("unitVersion"), check->softwareVersion());
    EXPECT_EQ(line.text("programVersion"), "9.9");
    // The old name stays readable for a release.
    EXPECT_EQ(line.text("version"), "9.9");
    EXPECT_EQ(line.text("station"), hostName());
    const JsonLine::Value& phases = line.value("phases");
    ASSERT_TRUE(phases.object);
    EXPECT_TRUE(phases.object->contains("query"));
    EXPECT_EQ(phases.object->all().size(), 1u);
}

// Three version queries a second apart, then the time-out a second later.
const std::vector<std::string> ThreeVersionQueries = {VersionQuery, VersionQuery, VersionQuery};
// The queries are twenty ticks apart, which makes a second, so the time-out falls on tick 60.
const std::vector<int> ASecondApart = {0, 20, 40};

// Past the boot window of a unit with firmware.
const int64_t OnForAWhileUs = 2'000'000;

// In Matching the checksum query goes on the tick after the version answer. In JustSwitchedOn the
// first query meets the boot window and goes unanswered, and the repeat on tick 20 succeeds. In
// Different the unit holds nothing of the file, so its 0000 differs from the trailer.
INSTANTIATE_TEST_SUITE_P(
    Units, UnitCheckTable,
    ::testing::Values(UnitCase{"Matching",
                               true,
                               true,
                               false,
                               true,
                               JobEnd::Verified,
                               "Checksums match",
                               {VersionQuery, ChecksumQuery},
                               {0, 1},
                               "file",
                               OnForAWhileUs},
                      // The first query falls into the boot window; the one a
                      // second later finds the application.
                      UnitCase{"JustSwitchedOn",
                               true,
                               true,
                               false,
                               true,
                               JobEnd::Verified,
                               "Checksums match",
                               {VersionQuery, VersionQuery, ChecksumQuery},
                               {0, 20, 21},
                               "file",
                               0},
                      UnitCase{"Different",
                               true,
                               false,
                               false,
                               true,
                               JobEnd::UnitFailure,
                               "Checksums different",
                               {VersionQuery, ChecksumQuery},
                               {0, 1},
                               "0000",
                               OnForAWhileUs},
                      UnitCase{"Silent", true, true, true, true, JobEnd::TimedOut,
                               "Timed out waiting for SWR=", ThreeVersionQueries, ASecondApart, ""},
                      // A unit waiting in its boot block for an upload is no unit that
                      // holds the file, whatever its flash holds.
                      UnitCase{"InItsBootBlock", false, true, false, true, JobEnd::TimedOut,
                               "Timed out waiting for SWR=", ThreeVersionQueries, ASecondApart, ""}),
    CaseName());

class UnitCheckTest : public UnitCheckFixture, public ::testing::Test {};

TEST_F(UnitCheckTest, WithoutAFileTellsTheUnitsAnswers)
{
    // Without a file checksum, a normal unit ends as Done, not Verified, and the result message
    // carries both answers.
    makeCheck({.runsApplication = true});
    start();
    ASSERT_TRUE(runUntilEnded());
    EXPECT_EQ(events.results.at(0).kind, JobEnd::Done);
    EXPECT_EQ(events.results.at(0).message, "Software version 1.01, unit checksum 0000");
    for (const char* text : {"Software version: 1.01", "Unit checksum: 0000"})
        EXPECT_NE(std::find(events.lines.begin(), events.lines.end(), text), events.lines.end()) << text;
    EXPECT_EQ(std::find(events.lines.begin(), events.lines.end(), "Checksums match"), events.lines.end());
}

TEST_F(UnitCheckTest, TheTimeOutComesASecondAfterTheThirdQuery)
{
    makeCheck({.runsApplication = true, .silent = true}, "1234");
    start();
    // Queries at ticks 0, 20 and 40 leave the check waiting through tick 59; tick 60, a second
    // after the third query, times it out.
    for (int i = 0; i < 59; ++i)
        tick();
    EXPECT_TRUE(events.results.empty());
    tick();
    ASSERT_EQ(events.results.size(), 1u);
    EXPECT_EQ(events.results[0].kind, JobEnd::TimedOut);
}

TEST_F(UnitCheckTest, APortThatVanishesEndsTheCheck)
{
    makeCheck({.runsApplication = true, .silent = true}, "1234");
    start();
    // After five ticks only the first version query has gone out; the second is due on tick 20.
    for (int i = 0; i < 5; ++i)
        tick();
    link->unit().vanish();
    // The next tick finds the port gone and ends the check as a lost port, which is logged as
    // "port lost".
    tick();
    ASSERT_EQ(events.results.size(), 1u);
    EXPECT_EQ(events.results[0].kind, JobEnd::PortLost);
    EXPECT_EQ(events.results[0].message, "Port /dev/sim1 was lost: No such device");
    EXPECT_EQ(writtenTexts(), std::vector<std::string>{VersionQuery});
    EXPECT_EQ(onlyLogLine().text("result"), "port lost");
}

TEST_F(UnitCheckTest, APortThatWillNotOpenIsAPortError)
{
    makeCheck({.runsApplication = true}, "1234");
    // The open fails, so the check ends with a port error before writing anything; the message
    // names the port as Com 1.
    link->setOpenResult(serial::IE_BADID);
    start();
    ASSERT_TRUE(runUntilEnded(100));
    EXPECT_EQ(events.results.at(0).kind, JobEnd::PortError);
    EXPECT_EQ(events.results.at(0).message, "Port did not open on Com 1 at 9600 baud");
    EXPECT_TRUE(writes.empty());
}

TEST_F(UnitCheckTest, AnInterruptedCheckEndsAtOnce)
{
    makeCheck({.runsApplication = true, .silent = true}, "1234");
    start();
    tick();
    // interrupt ends the check within the call: the result is already there and the port let go
    // before any further tick.
    check->interrupt();
    ASSERT_EQ(events.results.size(), 1u);
    EXPECT_EQ(events.results[0].kind, JobEnd::Interrupted);
    EXPECT_FALSE(check->port().Active());
    // Later ticks do nothing more.
    tick();
    EXPECT_EQ(events.results.size(), 1u);
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(UnitCheckTest, ALogThatCannotBeWrittenStopsTheCheckBeforeThePortOpens)
{
    makeCheck({.runsApplication = true}, "1234");
    // A directory in the log's place makes the log unwritable; start then ends the check at once
    // with a file error naming the log, before the port opens.
    std::filesystem::create_directory(logPath());
    start();
    ASSERT_TRUE(check->ended());
    EXPECT_EQ(events.results.at(0).kind, JobEnd::FileError);
    EXPECT_NE(events.results.at(0).message.find("uploads.jsonl"), std::string::npos) << events.results.at(0).message;
    EXPECT_TRUE(writes.empty());
}

TEST_F(UnitCheckTest, AnInvalidPortIsRefused)
{
    UnitCheck::Settings settings;
    settings.port = platform::otherSystemsPortName();
    // There is no WriteRecorder here; the port name is refused within start itself.
    check = std::make_unique<UnitCheck>(
        clock, std::make_unique<sim::VirtualLink>(sim::UnitConfig{}), [](int) { return std::string(); }, settings);
    subscription = check->subscribe(events);
    check->start();
    EXPECT_EQ(events.results.at(0).kind, JobEnd::PortError);
    EXPECT_EQ(events.results.at(0).message,
              "Port \"" + settings.port + "\" is not valid: choose a port number from 1 to 9 or type a device path");
}

} // namespace
