// Unit after unit on several ports, in virtual time: each port's next job
// starts when one ends and waits for the next unit; a port whose device went
// away waits for it to come back.

#include "tests/jobs/StationFixture.h"
#include "tests/support/BenchPort.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/JournalLines.h"
#include "tests/support/Platform.h"
#include "tests/support/UnitFixture.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

TEST_F(ContinuousStationTest, EveryUnitIsCountedAndLoggedWithItsOwnValues)
{
    const std::string file = makeRecordFile("fw", 2000);
    sim::UnitConfig good;
    sim::UnitConfig failing;
    failing.failAtRequest = 300;
    sim::UnitConfig vanishing;
    vanishing.vanishAfterRecords = 250;
    // The units each port sees, in turn; the first are there at the start.
    std::map<std::size_t, std::vector<sim::UnitConfig>> plan{
        {0, {good, good, good}}, {1, {good, failing, good}}, {2, {vanishing, good, good}}};
    std::map<std::size_t, std::size_t> next;
    for (auto& [port, units] : plan) {
        bench[deviceOf(static_cast<int>(port) + 1)].plugIn(units[0], 0);
        next[port] = 1;
    }
    // The operator swaps a finished unit for the next in three seconds (on
    // the first port switches the same one off and on); a vanished device
    // comes back with its next unit after ten.
    std::vector<sim::VirtualLink*> verifiedUnits;
    frontEnd.onUnit = [&](std::size_t port, const StationRow& row) {
        BenchPort& bp = bench[deviceOf(static_cast<int>(port) + 1)];
        if (row.end == JobEnd::Verified)
            verifiedUnits.push_back(&bp.current());
        if (next[port] >= plan[port].size())
            return;
        const sim::UnitConfig config = plan[port][next[port]++];
        if (port == 0) {
            // The same unit, switched off and on again, is the next one.
            after(3, [&bp] { bp.current().powerCycleUnit(); });
        } else if (row.end == JobEnd::PortLost) {
            bp.present = false;
            after(10, [&bp, config, this] { bp.plugIn(config, nowUs); });
        } else {
            bp.plugIn(config, nowUs, 3'000'000);
        }
    };
    makeStation(JobRunner::Kind::Upload, file, 3);
    station->start();
    runUntil([&] { return frontEnd.units.size() == 9; });
    // Every port now waits for a unit that does not come.
    for (int i = 0; i < 200; ++i)
        tickAll();
    EXPECT_EQ(station->unitsInWork(), 0);
    station->stop();
    ASSERT_TRUE(station->finished());
    EXPECT_EQ(frontEnd.ended, 1);

    using E = JobEnd;
    EXPECT_EQ(endsOf(0), (std::vector<JobEnd>{E::Verified, E::Verified, E::Verified}));
    EXPECT_EQ(endsOf(1), (std::vector<JobEnd>{E::Verified, E::UnitFailure, E::Verified}));
    EXPECT_EQ(endsOf(2), (std::vector<JobEnd>{E::PortLost, E::Verified, E::Verified}));
    EXPECT_EQ(frontEnd.waits, (std::vector<std::size_t>{2}));
    for (const sim::VirtualLink* unit : verifiedUnits)
        expectMemoryHoldsRecords(file, unit->unit().mainMemory());
    ASSERT_EQ(verifiedUnits.size(), 7u);

    const StationSummary& summary = station->summary();
    EXPECT_EQ(summary.passed(), 7);
    EXPECT_EQ(summary.failed(), 2);
    EXPECT_EQ(summary.ports[1].failed, 1);
    EXPECT_EQ(summary.ports[2].passed, 2);
    EXPECT_GT(summary.unitsPerHour(), 0);
    // A unit's time is its own, not the wait for it: the third unit of a
    // port, switched on three seconds after the second ended, took as long
    // as the first, which was there at the start.
    const auto rowsOf0 = std::count_if(frontEnd.units.begin(), frontEnd.units.end(), [](auto& u) { return u.first == 0; });
    ASSERT_EQ(rowsOf0, 3);
    std::vector<double> times;
    for (const auto& [port, row] : frontEnd.units) {
        EXPECT_EQ(row.records, 2000);
        if (port == 0)
            times.push_back(row.seconds);
    }
    EXPECT_NEAR(times[2], times[0], 0.5);

    // A line per unit, none for the waits between units, then the counts.
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 10u) << home.read("uploads.jsonl");
    int verifiedLines = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const bool verified = lines[i].find("\"result\":\"verified\"") != std::string::npos;
        verifiedLines += verified;
        // A failed unit never carries the checksum of the unit before it.
        EXPECT_EQ(lines[i].find("\"unitChecksum\":\"\"") == std::string::npos, verified) << lines[i];
        EXPECT_NE(lines[i].find("\"records\":2000"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(verifiedLines, 7);
    EXPECT_NE(lines.back().find("\"kind\":\"station\""), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("\"passed\":7,\"failed\":2"), std::string::npos) << lines.back();
}

TEST_F(ContinuousStationTest, StopEndsWaitingPortsAtOnceAndLetsAUnitInWorkFinish)
{
    const std::string file = makeRecordFile("fw", 2000);
    bench[deviceOf(1)].plugIn({}, 0);
    // Nobody switches the second port's unit on.
    bench[deviceOf(2)].plugIn({}, 0, 3'600'000'000);
    makeStation(JobRunner::Kind::Upload, file, 2);
    station->start();
    runUntil([&] { return station->unitsInWork() == 1; });
    for (int i = 0; i < 100; ++i)
        tickAll();
    station->stop();
    EXPECT_EQ(station->portState(1), Station::PortState::Stopped);
    EXPECT_EQ(station->portState(0), Station::PortState::Running);
    runUntil([&] { return station->finished(); });
    EXPECT_EQ(frontEnd.ended, 0);
    EXPECT_EQ(endsOf(0), std::vector<JobEnd>{JobEnd::Verified});
    EXPECT_TRUE(endsOf(1).empty());
    expectMemoryHoldsRecords(file, bench[deviceOf(1)].current().unit().mainMemory());
    EXPECT_EQ(logLines().size(), 2u) << home.read("uploads.jsonl");
}

TEST_F(ContinuousStationTest, InterruptEndsAUnitInWorkWith130AndCountsIt)
{
    makeRecordFile("fw", 2000);
    std::filesystem::remove(home.file("fw.TUF"));
    bench[deviceOf(1)].plugIn({}, 0);
    bench[deviceOf(2)].plugIn({}, 0, 3'600'000'000);
    capture = true;
    makeStation(JobRunner::Kind::Upload, home.file("fw.BIN"), 2);
    station->start();
    runUntil([&] { return station->unitsInWork() == 1; });
    station->interrupt();
    ASSERT_TRUE(station->finished());
    EXPECT_EQ(frontEnd.ended, 130);
    EXPECT_EQ(endsOf(0), std::vector<JobEnd>{JobEnd::Interrupted});
    EXPECT_EQ(station->summary().failed(), 1);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"result\":\"interrupted\""), std::string::npos) << lines[0];
    // Nothing is left half-written: the prepared file is whole, each
    // capture ends with its last line, and no work file stays behind.
    EXPECT_EQ(firmware::ReadRecordFile(home.file("fw.TUF")).blockTotal(), 2000);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"fw.BIN", "fw.TUF", "uploads.jsonl", "Capture-sim1.txt",
                                            "Capture-sim2.txt"}));
    for (const char* name : {"Capture-sim1.txt", "Capture-sim2.txt"}) {
        const std::string text = home.read(name);
        ASSERT_GE(text.size(), 2u) << name;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
    }
}

// A port whose device is there but does not open will not open by waiting:
// it stops with the reason instead of trying for ever.
TEST_F(ContinuousStationTest, APortThatWillNotOpenStopsWithItsReason)
{
    const std::string file = makeRecordFile("fw", 100);
    bench[deviceOf(1)].plugIn({}, 0).setOpenResult(serial::IE_OPEN);
    makeStation(JobRunner::Kind::Upload, file, 1);
    station->start();
    runUntil([&] { return station->finished(); }, 10'000);
    EXPECT_EQ(frontEnd.ended, 2);
    ASSERT_EQ(frontEnd.stops.size(), 1u);
    EXPECT_EQ(frontEnd.stops[0].second.rfind("Port did not open", 0), 0u) << frontEnd.stops[0].second;
    EXPECT_TRUE(frontEnd.units.empty());
}

TEST_F(ContinuousStationTest, FactoryJobsAskForTheJumpersOnceAndWaitForEachChip)
{
    sim::UnitConfig jumpers;
    jumpers.jumpersFitted = true;
    bench[deviceOf(1)].plugIn(jumpers, 0);
    bench[deviceOf(2)].plugIn(jumpers, 0, 20'000'000);
    int swapped = 0;
    frontEnd.onUnit = [&](std::size_t port, const StationRow&) {
        if (swapped++ < 2)
            bench[deviceOf(static_cast<int>(port) + 1)].plugIn(jumpers, nowUs, 5'000'000);
    };
    makeStation(JobRunner::Kind::Factory, "", 2);
    station->start();
    runUntil([&] { return frontEnd.units.size() == 4; });
    station->stop();
    ASSERT_TRUE(station->finished());
    EXPECT_EQ(frontEnd.ended, 0);
    EXPECT_EQ(frontEnd.asked, 1);
    EXPECT_EQ(station->summary().passed(), 4);
}

// Several units checked at once against a file prepared once: each gets
// its own verdict, and the run is 0 only when every unit matched.
TEST_F(ContinuousStationTest, EveryPortChecksItsOwnUnit)
{
    const std::string file = makeRecordFile("fw", 2000);
    const std::string other = makeRecordFile("other", 1000);
    sim::UnitConfig matching;
    matching.runsApplication = true;
    matching.flashRecords = fileBytes(file);
    sim::UnitConfig different = matching;
    different.flashRecords = fileBytes(other);
    sim::UnitConfig inBootBlock;
    inBootBlock.flashRecords = fileBytes(file);
    bench[deviceOf(1)].plugIn(matching, 0);
    bench[deviceOf(2)].plugIn(different, 0);
    bench[deviceOf(3)].plugIn(inBootBlock, 0);
    Station::Settings settings;
    settings.job.file = home.file("fw.BIN");
    settings.job.seconds = [this] { return static_cast<double>(nowUs) / 1e6; };
    settings.logPath = home.file("checks.jsonl");
    settings.makeCheck = [this](const UnitCheck::Settings& check) {
        const std::string device = deviceOf(std::stoi(check.port));
        return std::make_unique<UnitCheck>(clock, std::make_unique<BenchCable>(bench[device]), deviceOf, check);
    };
    auto makeForm = [this](UserInterface& portUi, const std::string&) {
        return makePortJob(portUi, std::make_unique<sim::VirtualLink>(sim::UnitConfig{}));
    };
    station = std::make_unique<Station>(settings, simPorts(3), makeForm, frontEnd, nullptr);
    station->start();
    runUntil([&] { return station->finished(); }, 10'000);
    EXPECT_EQ(frontEnd.ended, 1);
    EXPECT_EQ(endsOf(0), std::vector<JobEnd>{JobEnd::Verified});
    EXPECT_EQ(endsOf(1), std::vector<JobEnd>{JobEnd::UnitFailure});
    EXPECT_EQ(endsOf(2), std::vector<JobEnd>{JobEnd::TimedOut});
    ASSERT_EQ(frontEnd.units.size(), 3u);
    for (const auto& [port, row] : frontEnd.units)
        EXPECT_EQ(row.softwareVersion, port == 2 ? "" : "1.01");
    EXPECT_EQ(frontEnd.units[0].second.unitChecksum, firmware::ReadRecordFile(file).trailer());
    std::istringstream log(home.read("checks.jsonl"));
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines)
        EXPECT_NE(line.find("\"kind\":\"check\""), std::string::npos) << line;
    EXPECT_EQ(lines, 3);
    // The file was read, never sent: no unit was written.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(bench[deviceOf(n)].current().unit().counters().recordsAccepted, 0u);
}

// A log that cannot take a unit's line while the port waits for it: the
// next unit answers, but nothing on it changes, nothing of it is counted,
// and the port stops saying why.
TEST_F(ContinuousStationTest, NoUnitIsTouchedWhoseRecordCannotBeBegun)
{
    std::optional<FileSizeLimit> full;
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const std::string folder = home.file("logs");
    const std::string log = folder + "/uploads.jsonl";
    std::vector<Case> cases = {
        {"its folder removed", [&] { std::filesystem::remove_all(folder); }},
        {"a directory at its name",
         [&] {
             std::filesystem::remove(log);
             std::filesystem::create_directory(log);
         }},
    };
    // Windows gives a test neither symbolic links nor a file-size limit.
    if (!platform::windows) {
        cases.push_back({"a symbolic link at its name", [&] {
                             std::filesystem::rename(log, home.file("moved.jsonl"));
                             platform::makeSymlink(home.file("moved.jsonl"), log);
                         }});
        cases.push_back({"the disk full", [&] { full.emplace(std::filesystem::file_size(log)); }});
    }
    const std::string old = makeRecordFile("old", 100);
    const std::string file = makeRecordFile("fw", 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station.reset();
        frontEnd = RecordingFrontEnd{};
        bench.clear();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        logIn("logs/uploads.jsonl");
        bench[deviceOf(1)].plugIn({}, nowUs);
        sim::UnitConfig holdingOld;
        holdingOld.flashRecords = fileBytes(old);
        frontEnd.onUnit = [&](std::size_t, const StationRow&) {
            // While the port waits for the next unit, the log goes bad.
            after(1, c.spoil);
            bench[deviceOf(1)].plugIn(holdingOld, nowUs, 3'000'000);
        };
        makeStation(JobRunner::Kind::Upload, file, 1);
        station->start();
        runUntil([&] { return station->finished(); }, 20'000);
        full.reset();

        EXPECT_EQ(frontEnd.ended, 2);
        ASSERT_EQ(frontEnd.units.size(), 1u);
        EXPECT_TRUE(unitPassed(frontEnd.units[0].second.end));
        EXPECT_EQ(station->summary().passed(), 1);
        EXPECT_EQ(station->summary().failed(), 0);
        ASSERT_EQ(frontEnd.stops.size(), 1u);
        EXPECT_NE(frontEnd.stops[0].second.find("the unit was not touched, since its record could not be written"),
                  std::string::npos)
            << frontEnd.stops[0].second;
        // The second unit answered, and still holds what it held.
        sim::VirtualLink& second = bench[deviceOf(1)].current();
        EXPECT_EQ(second.unit().counters().recordsAccepted, 0u);
        expectMemoryHoldsRecords(old, second.unit().mainMemory());
    }
}

// The log goes bad while a unit is written: the unit gets its firmware, but
// without its end on record it is never counted passed, and the log still
// ends on its whole started line.
TEST_F(ContinuousStationTest, AUnitWhoseEndIsNotOnRecordIsNeverCountedPassed)
{
    SKIP_ON_WINDOWS("no file-size limit to spoil the log");
    const std::string file = makeRecordFile("fw", 300);
    bench[deviceOf(1)].plugIn({}, 0);
    makeStation(JobRunner::Kind::Upload, file, 1);
    station->start();
    runUntil([&] { return station->unitsInWork() == 1 && !logText().empty(); });
    for (int i = 0; i < 40; ++i)
        tickAll();
    std::optional<FileSizeLimit> full(std::in_place, std::filesystem::file_size(logPath()));
    runUntil([&] { return station->finished(); }, 20'000);
    full.reset();

    ASSERT_EQ(frontEnd.units.size(), 1u);
    EXPECT_EQ(frontEnd.units[0].second.end, JobEnd::FileError);
    EXPECT_EQ(station->summary().passed(), 0);
    EXPECT_EQ(station->summary().failed(), 1);
    EXPECT_EQ(frontEnd.ended, 2);
    expectMemoryHoldsRecords(file, bench[deviceOf(1)].current().unit().mainMemory());
    const std::string text = logText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = journalLines(text);
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_TRUE(isStartedLine(lines[0])) << text;
    ASSERT_EQ(frontEnd.stops.size(), 1u);
    EXPECT_EQ(frontEnd.stops[0].second,
              "Cannot write " + logPath() + ": File too large; the unit's end (Software Upload complete) is not on record");
}

// On a factory fixture, a chip with another identification byte is a unit:
// counted once and logged. Noise is no unit: neither counted nor logged,
// but said.
TEST_F(ContinuousStationTest, AChipOfAnotherKindIsAUnitAndNoiseIsNot)
{
    struct Case {
        const char* name;
        sim::UnitConfig fixture;
        std::size_t units;
        bool strayBytesSaid;
    };
    sim::UnitConfig otherChip;
    otherChip.jumpersFitted = true;
    otherChip.identificationByte = 0x11;
    sim::UnitConfig noisy;
    noisy.noiseBytesPerSecond = 20;
    sim::UnitConfig slowNoise = noisy;
    slowNoise.noiseBytesPerSecond = 2;
    for (const Case& c : {Case{"another identification byte", otherChip, 1, false},
                          Case{"noise without a chip", noisy, 0, true},
                          Case{"now and then a noise byte", slowNoise, 0, true}}) {
        SCOPED_TRACE(c.name);
        station.reset();
        frontEnd = RecordingFrontEnd{};
        bench.clear();
        std::filesystem::remove(logPath());
        bench[deviceOf(1)].plugIn(c.fixture, nowUs);
        makeStation(JobRunner::Kind::Factory, "", 1);
        station->start();
        const int64_t until = nowUs + 60'000'000;
        runUntil([&] { return nowUs >= until; });
        station->stop();
        ASSERT_TRUE(station->finished());
        EXPECT_EQ(frontEnd.units.size(), c.units);
        EXPECT_EQ(station->summary().failed(), static_cast<int>(c.units));
        EXPECT_EQ(!frontEnd.strayBytes.empty(), c.strayBytesSaid);
        // The units' lines and the station's; nothing of the chip changed.
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), c.units + 1) << logText();
        EXPECT_TRUE(journalStartedLines(logText()).empty()) << logText();
        if (c.units == 1) {
            EXPECT_EQ(frontEnd.units[0].second.end, JobEnd::UnitFailure);
            EXPECT_NE(lines[0].find("\"message\":\"Got C161 response: 0x11\""), std::string::npos) << lines[0];
        }
    }
}

// A port whose device is not there is said at once, and a run in which it
// never came is no clean run.
TEST_F(ContinuousStationTest, APortThatIsNeverThereIsSaidAtOnceAndEndsTheRunWith1)
{
    const std::string file = makeRecordFile("fw", 100);
    bench[deviceOf(1)].plugIn({}, 0);
    bench[deviceOf(2)].present = false;
    makeStation(JobRunner::Kind::Upload, file, 2);
    station->start();
    EXPECT_EQ(frontEnd.absent, std::vector<std::size_t>{1});
    runUntil([&] { return frontEnd.units.size() == 1; });
    station->stop();
    ASSERT_TRUE(station->finished());
    EXPECT_EQ(frontEnd.ended, 1);
    EXPECT_EQ(frontEnd.absent, std::vector<std::size_t>{1});
    EXPECT_TRUE(station->summary().ports[1].neverPresent);
    EXPECT_FALSE(station->summary().ports[0].neverPresent);
    EXPECT_NE(stationSummaryTable(station->summary()).find("never present"), std::string::npos);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u) << logText();
    EXPECT_NE(lines[1].find("\"neverPresent\":true"), std::string::npos) << lines[1];
}

// Each unit's line carries its resends and names the file as the user gave
// it, not the records prepared from it.
TEST_F(ContinuousStationTest, AUnitsLineNamesTheFileAsGivenAndCountsItsResends)
{
    makeRecordFile("fw", 200);
    std::filesystem::remove(home.file("fw.TUF"));
    sim::UnitConfig marginal;
    marginal.corruptEveryRecord = 5;
    bench[deviceOf(1)].plugIn(marginal, 0);
    bench[deviceOf(2)].plugIn({}, 0);
    makeStation(JobRunner::Kind::Upload, home.file("fw.BIN"), 2);
    station->start();
    runUntil([&] { return frontEnd.units.size() == 2; });
    station->stop();
    ASSERT_TRUE(station->finished());
    std::map<std::size_t, int> resends;
    for (const auto& [port, row] : frontEnd.units) {
        EXPECT_TRUE(unitPassed(row.end));
        resends[port] = row.resends;
    }
    EXPECT_GE(resends[0], 200 / 5);
    EXPECT_EQ(resends[1], 0);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u) << logText();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(lines[i].find("\"file\":\"" + home.file("fw.BIN") + "\""), std::string::npos) << lines[i];
        const bool first = lines[i].find("\"device\":\"" + deviceOf(1) + "\"") != std::string::npos;
        EXPECT_NE(lines[i].find("\"resends\":" + std::to_string(resends[first ? 0 : 1]) + ","), std::string::npos)
            << lines[i];
    }
}

// Every unit that passed or failed on the line has its own line in the
// log, and a started line before it was first changed, with the same id.
TEST_F(ContinuousStationTest, EveryChangedUnitHasAStartedLineAndAnEndLineWithOneId)
{
    const std::string file = makeRecordFile("fw", 100);
    sim::UnitConfig failing;
    failing.failAtRequest = 30;
    bench[deviceOf(1)].plugIn({}, 0);
    bench[deviceOf(2)].plugIn(failing, 0);
    makeStation(JobRunner::Kind::Upload, file, 2);
    station->start();
    runUntil([&] { return frontEnd.units.size() == 2; });
    station->stop();
    const std::string text = logText();
    const auto started = journalStartedLines(text);
    const auto ended = logLines();
    ASSERT_EQ(started.size(), 2u) << text;
    ASSERT_EQ(ended.size(), 3u) << text;
    std::set<std::string> ids;
    const auto idOf = [](const std::string& line) {
        const auto at = line.find("\"id\":\"");
        return at == std::string::npos ? std::string() : line.substr(at + 6, 36);
    };
    for (const std::string& line : started)
        ids.insert(idOf(line));
    EXPECT_EQ(ids.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(ids.count(idOf(ended[i])), 1u) << ended[i];
}

} // namespace
