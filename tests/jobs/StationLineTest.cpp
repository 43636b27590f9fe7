// What a production line asks of a station, in virtual time: a lot that
// stops the ports once its last unit passed, a serial number for each unit,
// and a firmware file that must stay the one the setup pinned.

#include "firmware/FileSha256.h"
#include "tests/jobs/StationFixture.h"

#include <fstream>
#include <set>

namespace {

class StationLineTest : public ContinuousStationTest {
protected:
    std::string file;

    void SetUp() override { file = makeRecordFile("fw", 300); }

    // The first 12 hex digits of the unit's flash, to tell a touched unit.
    static uint16_t memorySum(const sim::VirtualLink& link) { return link.unit().mainMemory().checksum(); }

    std::vector<std::string> endLinesOf(const std::string& port) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : logLines())
            if (line.find("\"port\":\"" + port + "\"") != std::string::npos && line.find("\"kind\":\"station\"") == std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

TEST_F(StationLineTest, ALotEndsTheRunAfterItsLastPassedUnitAndTouchesNoMore)
{
    BenchPort& port = bench[deviceOf(1)];
    port.plugIn({}, 0);
    // The operator puts the next unit on the fixture after each, the third too.
    frontEnd.onUnit = [&](std::size_t, const StationRow&) { after(3, [&port] { port.current().powerCycleUnit(); }); };
    adjust = [](Station::Settings& s) { s.lot = 2; };
    makeStation(JobRunner::Kind::Upload, file, 1);
    station->start();
    EXPECT_EQ(station->lotLeft(), 2);
    runUntil([&] { return station->finished(); });
    EXPECT_EQ(frontEnd.ended, 0);
    EXPECT_EQ(station->summary().passed(), 2);
    EXPECT_EQ(station->lotLeft(), 0);
    EXPECT_EQ(station->summary().lotText(), "Lot of 2 complete");
    EXPECT_EQ(frontEnd.alerts, std::vector<StationAlert>{StationAlert::LotComplete});
    // The third unit, switched on after the lot was complete, is left as it is.
    const uint16_t before = memorySum(port.current());
    for (int i = 0; i < 2000; ++i)
        tickAll();
    EXPECT_EQ(memorySum(port.current()), before);
    EXPECT_EQ(frontEnd.units.size(), 2u);
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 3u) << logText();
    EXPECT_NE(lines.back().find("\"lot\":2,\"lotLeft\":0"), std::string::npos) << lines.back();
    EXPECT_NE(stationSummaryTable(station->summary()).find("Lot of 2 complete\n"), std::string::npos);
}

// Units that answer on several ports in the same moment never make more than
// the lot: the one without room is left untouched and unrecorded.
TEST_F(StationLineTest, UnitsAnsweringTogetherNeverMakeMoreThanTheLot)
{
    for (int n = 1; n <= 3; ++n)
        bench[deviceOf(n)].plugIn({}, 0);
    adjust = [](Station::Settings& s) { s.lot = 2; };
    makeStation(JobRunner::Kind::Upload, file, 3);
    station->start();
    runUntil([&] { return station->finished(); });
    EXPECT_EQ(frontEnd.ended, 0);
    EXPECT_EQ(station->summary().passed(), 2);
    EXPECT_EQ(station->summary().failed(), 0);
    int untouched = 0;
    for (int n = 1; n <= 3; ++n)
        untouched += memorySum(bench[deviceOf(n)].current()) == 0;
    EXPECT_EQ(untouched, 1);
    EXPECT_EQ(journalStartedLines(logText()).size(), 2u) << logText();
}

TEST_F(StationLineTest, AFailedUnitLeavesRoomInTheLotAndIsHeard)
{
    sim::UnitConfig failing;
    failing.failAtRequest = 100;
    bench[deviceOf(1)].plugIn({}, 0);
    bench[deviceOf(2)].plugIn(failing, 0);
    frontEnd.onUnit = [&](std::size_t port, const StationRow& row) {
        // The failed unit is swapped for a good one, switched on 2 s later.
        if (port == 1 && !unitPassed(row.end))
            bench[deviceOf(2)].plugIn({}, nowUs, 2'000'000);
    };
    adjust = [](Station::Settings& s) { s.lot = 2; };
    makeStation(JobRunner::Kind::Upload, file, 2);
    station->start();
    runUntil([&] { return station->finished(); });
    EXPECT_EQ(station->summary().passed(), 2);
    EXPECT_EQ(station->summary().failed(), 1);
    EXPECT_EQ(frontEnd.alerts, (std::vector<StationAlert>{StationAlert::UnitFailed, StationAlert::LotComplete}));
    // A failed unit lets the run down, even with the lot complete.
    EXPECT_EQ(frontEnd.ended, 1);
}

TEST_F(StationLineTest, ARequiredSerialHoldsItsPortAndReachesTheUnitsRecord)
{
    bench[deviceOf(1)].plugIn({}, 0);
    bench[deviceOf(2)].plugIn({}, 0);
    adjust = [](Station::Settings& s) {
        s.serials = SerialPolicy::Required;
        s.serialOnRecord = [](const std::string& serial) { return serial == "OLD-7"; };
    };
    makeStation(JobRunner::Kind::Upload, file, 2);
    station->start();
    for (int i = 0; i < 400; ++i)
        tickAll();
    // Nothing is touched until a unit has its serial number.
    EXPECT_EQ(station->portState(0), Station::PortState::WaitingForSerial);
    EXPECT_EQ(station->portState(1), Station::PortState::WaitingForSerial);
    EXPECT_EQ(memorySum(bench[deviceOf(1)].current()), 0);

    struct Scan {
        const char* line;
        bool taken;
        const char* message;
    };
    const Scan scans[] = {
        {"OLD-7", false, "Serial number OLD-7 refused: a unit with it has already passed (scanned twice?)"},
        {"/dev/sim2", true, "The next serial number goes to port 2"},
        {"SN-B\r", true, "Serial number SN-B goes to port 2"},
        {"SN-B", false, "Serial number SN-B refused: it is already given to a unit in work (scanned twice?)"},
        {"  ", false, ""},
        {"SN-A", true, "Serial number SN-A goes to port 1"},
        {"SN-C", false, "Serial number SN-C refused: no port is ready for a unit without one"},
    };
    for (const Scan& s : scans) {
        SCOPED_TRACE(s.line);
        const Station::Scan got = station->scan(s.line);
        EXPECT_EQ(got.taken, s.taken);
        EXPECT_EQ(got.message, s.message);
    }
    EXPECT_EQ(station->portSerial(0), "SN-A");
    EXPECT_EQ(station->portSerial(1), "SN-B");
    runUntil([&] { return frontEnd.units.size() == 2; });
    for (const auto& [port, row] : frontEnd.units)
        EXPECT_EQ(row.unitSerial, port == 0 ? "SN-A" : "SN-B");
    // The end table has them too.
    ASSERT_EQ(station->rows().size(), 2u);
    for (const StationRow& row : station->rows())
        EXPECT_EQ(row.unitSerial, row.port == "1" ? "SN-A" : "SN-B");
    EXPECT_NE(stationTable(station->rows()).find("Serial"), std::string::npos);
    ASSERT_EQ(endLinesOf("1").size(), 1u);
    EXPECT_NE(endLinesOf("1")[0].find("\"unitSerial\":\"SN-A\""), std::string::npos) << endLinesOf("1")[0];
    EXPECT_NE(endLinesOf("2")[0].find("\"unitSerial\":\"SN-B\""), std::string::npos) << endLinesOf("2")[0];
    // Passed: the next unit waits for its own number, and the same one again
    // is a unit scanned twice.
    tickAll();
    EXPECT_EQ(station->portState(0), Station::PortState::WaitingForSerial);
    EXPECT_EQ(station->portSerial(0), "");
    EXPECT_FALSE(station->scan("SN-A").taken);
    station->stop();
    EXPECT_TRUE(station->finished());
    // Ports that waited for a number had their devices: nothing failed.
    EXPECT_EQ(frontEnd.ended, 0);
    EXPECT_EQ(logLines().back().find("neverPresent"), std::string::npos) << logLines().back();
}

// With an optional serial the port runs on; a number scanned while it waits
// for its unit still reaches that unit's record. Re-work takes a number
// that passed before.
TEST_F(StationLineTest, AnOptionalSerialJoinsTheUnitTheJobWaitsFor)
{
    adjust = [](Station::Settings& s) {
        s.serials = SerialPolicy::Optional;
        s.rework = true;
        s.serialOnRecord = [](const std::string&) { return true; };
    };
    // The unit is switched on a little after the run starts.
    bench[deviceOf(1)].plugIn({}, 0, 2'000'000);
    makeStation(JobRunner::Kind::Upload, file, 1);
    station->start();
    for (int i = 0; i < 20; ++i)
        tickAll();
    EXPECT_EQ(station->portState(0), Station::PortState::Running);
    EXPECT_EQ(station->unitsInWork(), 0);
    EXPECT_TRUE(station->scan("RW-1").taken);
    runUntil([&] { return frontEnd.units.size() == 1; });
    EXPECT_EQ(frontEnd.units[0].second.unitSerial, "RW-1");
    EXPECT_NE(endLinesOf("1").at(0).find("\"unitSerial\":\"RW-1\""), std::string::npos);
    station->stop();
}

// With no more numbers to come, a port waiting for one ends; a port whose
// unit has one makes it first.
TEST_F(StationLineTest, WithoutMoreSerialsEachPortEndsOnceItsUnitsWithOneAreDone)
{
    bench[deviceOf(1)].plugIn({}, 0);
    bench[deviceOf(2)].plugIn({}, 0);
    adjust = [](Station::Settings& s) { s.serials = SerialPolicy::Required; };
    makeStation(JobRunner::Kind::Upload, file, 2);
    station->start();
    ASSERT_TRUE(station->scan("SN-A").taken);
    station->serialsEnded();
    EXPECT_EQ(station->portState(1), Station::PortState::Stopped);
    runUntil([&] { return station->finished(); });
    EXPECT_EQ(frontEnd.ended, 0);
    ASSERT_EQ(frontEnd.units.size(), 1u);
    EXPECT_EQ(frontEnd.units[0].second.unitSerial, "SN-A");
    EXPECT_EQ(memorySum(bench[deviceOf(2)].current()), 0);
}

TEST_F(StationLineTest, AStationWithoutSerialsRefusesOne)
{
    makeStation(JobRunner::Kind::Upload, file, 1);
    station->start();
    const Station::Scan got = station->scan("SN-1");
    EXPECT_FALSE(got.taken);
    EXPECT_EQ(got.message, "Serial number SN-1 refused: this station takes none");
    station->stop();
}

TEST_F(StationLineTest, AFirmwareFileOtherThanThePinnedOneStartsNothing)
{
    bench[deviceOf(1)].plugIn({}, 0);
    const std::string pinned = firmware::FileSha256(file);
    std::string other = pinned;
    other[0] = other[0] == '0' ? '1' : '0';
    adjust = [&other](Station::Settings& s) { s.pinnedSha256 = other; };
    makeStation(JobRunner::Kind::Upload, file, 1);
    station->start();
    ASSERT_TRUE(station->finished());
    EXPECT_EQ(frontEnd.ended, 2);
    ASSERT_EQ(frontEnd.notices.size(), 1u);
    EXPECT_EQ(frontEnd.notices[0], "Firmware file " + file + " is not the one the profile pins: its SHA-256 begins " +
                                       pinned.substr(0, 12) + ", the profile's " + other.substr(0, 12));
    EXPECT_EQ(memorySum(bench[deviceOf(1)].current()), 0);
    EXPECT_EQ(journalStartedLines(logText()).size(), 0u);
}

TEST_F(StationLineTest, AFirmwareFileChangedDuringTheRunStopsEachPortBeforeItsNextUnit)
{
    BenchPort& port = bench[deviceOf(1)];
    port.plugIn({}, 0);
    frontEnd.onUnit = [&](std::size_t, const StationRow&) {
        // Someone writes over the file while the first unit is checked.
        std::ofstream(file, std::ios::app) << ":00000001FF\r\n";
        after(3, [&port] { port.current().powerCycleUnit(); });
    };
    adjust = [this](Station::Settings& s) { s.pinnedSha256 = firmware::FileSha256(file); };
    makeStation(JobRunner::Kind::Upload, file, 1);
    station->start();
    runUntil([&] { return station->finished(); });
    EXPECT_EQ(frontEnd.units.size(), 1u);
    ASSERT_EQ(frontEnd.stops.size(), 1u);
    EXPECT_NE(frontEnd.stops[0].second.find("is not the one the profile pins"), std::string::npos)
        << frontEnd.stops[0].second;
    EXPECT_NE(frontEnd.stops[0].second.find("this port stops"), std::string::npos);
    EXPECT_EQ(frontEnd.ended, 2);
}

} // namespace
