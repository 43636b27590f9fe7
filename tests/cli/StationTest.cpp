// Several ports in one run, each with its own simulated unit, ticked
// together in virtual time.

#include "cli/Station.h"
#include "tests/support/JournalLines.h"
#include "tests/support/Platform.h"
#include "tests/support/UnitFixture.h"

#include <filesystem>
#include <sstream>

namespace {

// Each test builds a station on simulated ports and drives it tick by tick against the fixture's
// virtual clock.
class StationTest : public UnitFixture {
protected:
    std::ostringstream out;
    std::ostringstream errors;
    // These point into the backends held by the station's jobs, so they are valid only while that
    // station lives.
    std::map<std::string, sim::VirtualLink*> links; // by device
    std::unique_ptr<CliStation> station;
    int status = -1;
    // Counts the calls to the prompt that waits for the user to be ready.
    int asked = 0;

    // For example, port 2 gives "/dev/sim2".
    static std::string deviceOf(int n) { return "/dev/sim" + std::to_string(n); }

    // One simulated unit per config, on ports 1, 2, ...
    // Unit after unit, with the devices that are there; every device is
    // there when it is null.
    bool continuous = false;
    std::function<bool(const std::string&)> devicePresent;

    // The old station goes first, so the backends the links point into are destroyed before the
    // map is cleared.
    void makeStation(CliJob::Kind kind, const std::string& file, std::vector<sim::UnitConfig> configs, bool fast = true,
                     bool capture = false)
    {
        station.reset();
        links.clear();
        CliStation::Settings settings;
        settings.continuous = continuous;
        settings.devicePresent = devicePresent;
        settings.logPath = home.file("uploads.jsonl");
        settings.job.kind = kind;
        settings.job.file = file;
        settings.job.fast = fast;
        settings.job.capture = capture;
        settings.job.seconds = [this] { return clock.now; };
        // The device's last character picks the config: "/dev/sim2" gives '2' - '1' = 1, so
        // configs[1]. An empty device gets a default config and no entry in links.
        auto makeForm = [this, configs](UserInterface& portUi, const std::string& device) {
            sim::UnitConfig config;
            if (!device.empty())
                config = configs.at(static_cast<std::size_t>(device.back() - '1'));
            auto backend = std::make_unique<sim::VirtualLink>(config);
            // Only named devices are recorded, so run advances only units that have a port.
            if (!device.empty())
                links[device] = backend.get();
            return makePortJob(portUi, std::move(backend));
        };
        station = std::make_unique<CliStation>(
            settings, simPorts(configs.size()), makeForm, out, errors,
            [this](std::function<void()> ready) {
                ++asked;
                ready();
            },
            [this](int s) { status = s; });
    }

    // Each tick moves the virtual clock on by one tick and every unit by the same time, then ticks
    // the station. The result is -1 if the station has not finished within maxTicks.
    int run(int maxTicks = 100'000)
    {
        station->start();
        for (int i = 0; i < maxTicks && !station->finished(); ++i) {
            clock.now += SequencerTickSeconds;
            for (auto& [device, unitLink] : links)
                for (int step = 0; step < SequencerTickUs / 1000; ++step)
                    unitLink->advance(1000);
            station->tick();
        }
        return status;
    }

    // The cells of the end table's row for port: port, device, result,
    // records, unit checksum, time. Columns are two spaces apart at least.
    std::vector<std::string> tableRow(const std::string& port) const
    {
        const std::string text = out.str();
        // The first line that begins with "Port " heads the end table.
        const auto table = text.find("\nPort ");
        if (table == std::string::npos)
            return {};
        std::istringstream rows(text.substr(table + 1));
        for (std::string row; std::getline(rows, row);) {
            // A prefix test with a trailing space, so port "1" does not match a row that begins
            // with "10".
            if (row.rfind(port + " ", 0) != 0)
                continue;
            std::vector<std::string> cells;
            for (std::size_t at = 0; at < row.size();) {
                // Cells are split at runs of two or more spaces, so "port lost" stays one cell: "2
                // /dev/sim2  0" gives "2", "/dev/sim2" and "0".
                const std::size_t gap = row.find("  ", at);
                cells.push_back(row.substr(at, gap - at));
                // At the last cell the gap is npos; searching from the row's end then gives npos
                // too, which ends the loop.
                at = row.find_first_not_of(' ', gap == std::string::npos ? row.size() : gap);
            }
            return cells;
        }
        return {};
    }
    using Cells = std::vector<std::string>;

    // A line per unit's end, and the station's; the started lines apart.
    std::vector<std::string> logLines() const { return journalEndLines(home.read("uploads.jsonl")); }
};

TEST_F(StationTest, TheFileIsPreparedOnceAndEveryUnitGetsIt)
{
    makeRecordFile("fw", 2000);
    makeStation(CliJob::Kind::Upload, home.file("fw.BIN"), {{}, {}, {}});
    ASSERT_EQ(run(), 0) << out.str() << errors.str();

    const std::string text = out.str();
    // The first and last finds match only when the message appears at most once across all three
    // ports.
    EXPECT_EQ(text.find("Converting .BIN file to .TUF format"), text.rfind("Converting .BIN file to .TUF format"));
    EXPECT_NE(text.find("[sim2] Sending block 1000 of 2000... 50%\n"), std::string::npos) << text;
    for (const char* port : {"1", "2", "3"}) {
        const std::string device = deviceOf(*port - '0');
        // Fast transfer asks the re-booting unit at once: no 4.5 s wait.
        EXPECT_EQ(tableRow(port), (Cells{port, device, "verified", "2000/2000", "F400", "01:22", "0"})) << text;
        expectMemoryHoldsRecords(home.file("fw.TUF"), links.at(device)->unit().mainMemory());
    }
    // The jobs ended in the same tick; each line is still whole.
    const auto lines = logLines();
    // Each line must be a whole JSON object; lines are checked in device order, sim1 first.
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].front(), '{');
        EXPECT_EQ(lines[i].back(), '}');
        EXPECT_NE(lines[i].find("\"device\":\"" + deviceOf(static_cast<int>(i) + 1) + "\""), std::string::npos)
            << lines[i];
        EXPECT_NE(lines[i].find("\"result\":\"verified\""), std::string::npos) << lines[i];
    }
    // The saved port is the user's, not one of the run's.
    EXPECT_FALSE(home.exists("commsUP.txt"));
}

// Each case makes port 2 faulty in one way; ports 1 and 3 must still verify in the same run.
TEST_F(StationTest, AFaultyUnitEndsItsOwnJobOnly)
{
    struct Case {
        const char* name;
        sim::UnitConfig faulty;
        const char* result;
        const char* line;
    };
    sim::UnitConfig failing;
    failing.failAtRequest = 700;
    sim::UnitConfig vanishing;
    vanishing.vanishAfterRecords = 900;
    sim::UnitConfig silent;
    silent.silent = true;
    for (const Case& c : {Case{"fails", failing, "unit failure", "[sim2] Software upload halted"},
                          Case{"vanishes", vanishing, "port lost", "[sim2] error: Port /dev/sim2 was lost"},
                          Case{"silent", silent, "time-out", "[sim2] Timed out waiting for response"}}) {
        SCOPED_TRACE(c.name);
        // Output from the previous case is cleared, and makeStation replaces its station.
        out.str("");
        errors.str("");
        const std::string file = makeRecordFile(c.name, 2000);
        makeStation(CliJob::Kind::Upload, file, {{}, c.faulty, {}});
        // One failed port makes the whole run end with 1.
        EXPECT_EQ(run(), 1);
        const std::string text = out.str() + errors.str();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // at throws when the row is missing, so a missing row fails the test rather than reading
        // past the end.
        EXPECT_EQ(tableRow("2").at(2), c.result) << out.str();
        for (const char* port : {"1", "3"}) {
            EXPECT_EQ(tableRow(port).at(2), "verified") << out.str();
            expectMemoryHoldsRecords(file, links.at(deviceOf(*port - '0'))->unit().mainMemory());
        }
    }
}

TEST_F(StationTest, FactoryJobOnEveryPortAsksForTheJumpersOnce)
{
    sim::UnitConfig jumpers;
    jumpers.jumpersFitted = true;
    // A factory job with capture on, on two ports that both have jumpers fitted.
    makeStation(CliJob::Kind::Factory, "", {jumpers, jumpers}, true, true);
    ASSERT_EQ(run(), 0) << out.str() << errors.str();
    // One prompt covers both ports, not one per port.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tableRow("1").at(2), "done") << out.str();
    EXPECT_EQ(tableRow("2").at(2), "done") << out.str();
    // Each port captured to its own file, closed at the end.
    for (const char* name : {"Capture-sim1.txt", "Capture-sim2.txt"}) {
        ASSERT_TRUE(home.exists(name)) << name;
        EXPECT_NE(home.read(name).find("[fsh]"), std::string::npos) << name;
    }
    // Only per-port capture files are written; there is no shared one.
    EXPECT_FALSE(home.exists("Capture.txt"));
    EXPECT_FALSE(station->core().form(0)->CaptureEnabled());
    EXPECT_EQ(logLines().size(), 2u);
}

TEST_F(StationTest, InterruptEndsEveryJobWith130)
{
    const std::string file = makeRecordFile("stop", 2000);
    makeStation(CliJob::Kind::Upload, file, {{}, {}});
    // Driven by hand, since run would go on to the end; 400 ticks are not enough to send 2000
    // records.
    station->start();
    for (int i = 0; i < 400; ++i) {
        clock.now += SequencerTickSeconds;
        for (auto& [device, unitLink] : links)
            unitLink->advance(SequencerTickUs);
        station->tick();
    }
    ASSERT_FALSE(station->finished());
    // The interrupt ends the jobs and sets the status before it returns, with no further tick.
    station->interrupt();
    EXPECT_EQ(status, 130);
    EXPECT_EQ(tableRow("1").at(2), "interrupted") << out.str();
    EXPECT_EQ(tableRow("2").at(2), "interrupted") << out.str();
    EXPECT_EQ(logLines().size(), 2u);
}

TEST_F(StationTest, AFileThatCannotBePreparedReachesNoPort)
{
    // Not a record file, so preparing it fails at its first line.
    home.write("text.h86", "hello world\n");
    makeStation(CliJob::Kind::Upload, home.file("text.h86"), {{}, {}});
    // The run ends with 2 before any port gets a job: no form is made and no log file is written.
    EXPECT_EQ(run(), 2);
    EXPECT_NE(errors.str().find("line 1"), std::string::npos) << errors.str();
    EXPECT_EQ(station->core().form(0), nullptr);
    EXPECT_EQ(station->core().form(1), nullptr);
    EXPECT_FALSE(home.exists("uploads.jsonl"));
}

// A mistyped or unplugged port is said at once, not taken for an idle one,
// and the end of the run names it and is no clean end.
TEST_F(StationTest, AnAbsentPortIsSaidAtOnceAndNamedAtTheEnd)
{
    const std::string file = makeRecordFile("fw", 100);
    continuous = true;
    // A continuous run where sim2 is never there.
    devicePresent = [](const std::string& device) { return device != "/dev/sim2"; };
    makeStation(CliJob::Kind::Upload, file, {{}, {}});
    station->start();
    // Said during start, before any tick.
    EXPECT_NE(out.str().find("[sim2] Port /dev/sim2 is not present; waiting for it\n"), std::string::npos) << out.str();
    // Ticks until one unit passes, with 4000 ticks at most.
    for (int i = 0; i < 4000 && station->core().summary().passed() == 0; ++i) {
        clock.now += SequencerTickSeconds;
        for (auto& [device, unitLink] : links)
            unitLink->advance(SequencerTickUs);
        station->tick();
    }
    ASSERT_EQ(station->core().summary().passed(), 1) << out.str();
    station->interrupt();
    // Interrupting a continuous run gives 1 here, not 130, because a port was never present.
    EXPECT_EQ(status, 1) << out.str();
    const std::string text = out.str();
    const auto summary = text.rfind("\nPort ");
    ASSERT_NE(summary, std::string::npos) << text;
    EXPECT_NE(text.find("\n2     /dev/sim2  0       0       never present\n", summary), std::string::npos) << text;
    // Yield counts units that ran, so the one passed unit gives 100.0 %.
    EXPECT_NE(text.find("first-pass yield: 100.0 %", summary), std::string::npos) << text;
}

TEST(StationPorts, EachDeviceOnceWithALabelOfItsOwn)
{
    SKIP_ON_WINDOWS("its ports are device paths; Windows names COM ports (EachCOMPortOnce)");
    // Numbers 1 to 8 map to /dev/ttyUSB0 to /dev/ttyUSB7; 9 maps to an empty device, which stands
    // for none.
    auto deviceOf = [](int n) { return n == 9 ? std::string() : "/dev/ttyUSB" + std::to_string(n - 1); };
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> labels;
        std::string error;
    };
    for (const Case& c : {
             // Labels are the device's base name; a second "ttyS0" on another path becomes
             // "ttyS0-2". A number and a path that reach one device, a path given twice, port 9,
             // and a name that is neither a number nor a path are each errors.
             Case{{"1", "/dev/ttyACM0"}, {"ttyUSB0", "ttyACM0"}, ""},
             Case{{"/a/ttyS0", "/b/ttyS0"}, {"ttyS0", "ttyS0-2"}, ""},
             Case{{"1", "/dev/ttyUSB0"}, {}, "port /dev/ttyUSB0 is /dev/ttyUSB0, given already as 1"},
             Case{{"/dev/ttyUSB1", "/dev/ttyUSB1"}, {}, "port /dev/ttyUSB1 is given twice"},
             Case{{"2", "9"}, {}, "port 9 stands for no device (see flashupload-cli ports)"},
             Case{{"COM1"}, {}, "port COM1: give a number 1 to 9 or a device path"},
         }) {
        std::string error;
        std::vector<std::string> labels;
        // On an error the list is empty, so no labels are gathered.
        for (const StationPort& p : resolveStationPorts(c.given, deviceOf, error))
            labels.push_back(p.label);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(labels, c.labels);
    }
}

// A by-id link and the node it leads to are one unit: two jobs there would
// talk over each other.
TEST(StationPorts, ALinkAndItsDeviceAreOneUnit)
{
    SKIP_ON_WINDOWS("device paths and links to them");
    TempDir dir;
    // A link to /dev/null, so the link, the node and port 1 all reach one device.
    std::filesystem::create_symlink("/dev/null", dir.file("usb-adapter-if00"));
    auto deviceOf = [](int) { return std::string("/dev/null"); };
    std::string error;
    EXPECT_TRUE(resolveStationPorts({dir.file("usb-adapter-if00"), "/dev/null"}, deviceOf, error).empty());
    EXPECT_EQ(error, "ports " + dir.file("usb-adapter-if00") + " and /dev/null are the same device");
    EXPECT_TRUE(resolveStationPorts({"1", dir.file("usb-adapter-if00")}, deviceOf, error).empty());
    EXPECT_EQ(error, "ports 1 and " + dir.file("usb-adapter-if00") + " are the same device");
}

TEST(StationPorts, EachCOMPortOnceWithItsNameAsLabel)
{
    SKIP_UNLESS_WINDOWS("COM port names");
    auto deviceOf = [](int n) { return "COM" + std::to_string(n); };
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> labels;
        std::string error;
    };
    for (const Case& c : {
             // COM names are matched without regard to case or a "\\.\" prefix; COM0 and names
             // that are not COM ports are refused.
             Case{{"1", "COM3", "\\\\.\\COM12"}, {"COM1", "COM3", "COM12"}, ""},
             Case{{"6", "com6"}, {}, "ports 6 and com6 are the same device"},
             Case{{"COM6", "\\\\.\\COM6"}, {}, "ports COM6 and \\\\.\\COM6 are the same device"},
             Case{{"6", "COM6"}, {}, "port COM6 is COM6, given already as 6"},
             Case{{"LPT1"}, {}, "port LPT1: give a number 1 to 9 or a device path"},
             Case{{"COM0"}, {}, "port COM0: give a number 1 to 9 or a device path"},
             Case{{"/dev/ttyUSB0"}, {}, "port /dev/ttyUSB0: give a number 1 to 9 or a device path"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.given));
        std::string error;
        std::vector<std::string> labels;
        for (const StationPort& p : resolveStationPorts(c.given, deviceOf, error))
            labels.push_back(p.label);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(StationReport, StatusOfTheWholeRun)
{
    struct Case {
        std::vector<int> statuses;
        int status;
    };
    for (const Case& c :
         {Case{{0, 0, 0}, 0}, Case{{0, 1, 0}, 1}, Case{{0, 2}, 2}, Case{{2, 1}, 1}, Case{{0, 130, 1}, 130}}) {
        EXPECT_EQ(stationStatus(c.statuses), c.status) << ::testing::PrintToString(c.statuses);
    }
}

// Units per hour count passed units only and are not told for a run too
// short to tell; the first-pass yield is passed units of all units.
TEST(StationReport, RateAndYieldOfARun)
{
    struct Case {
        const char* name;
        int passed;
        int failed;
        double seconds;
        const char* rate;
        const char* yield;
        const char* logged; // the log line's two fields, as JSON numbers
    };
    for (const Case& c : {
             // 21 passed in 3600 s is 21.0 per hour; the yield is 21 of 24 units, 0.875. A
             // one-second run gives no rate, and with no units neither value is given.
             Case{"an hour", 21, 3, 3600, "21.0", "87.5 %", "\"unitsPerHour\":21.0,\"firstPassYield\":0.875"},
             Case{"only failures", 0, 1, 600, "0.0", "0.0 %", "\"unitsPerHour\":0.0,\"firstPassYield\":0.0"},
             Case{"a second", 1, 0, 1, "-", "100.0 %", "\"unitsPerHour\":null,\"firstPassYield\":1.0"},
             Case{"no unit yet", 0, 0, 22, "-", "-", "\"unitsPerHour\":null,\"firstPassYield\":null"},
         }) {
        SCOPED_TRACE(c.name);
        StationSummary summary;
        summary.ports = {StationCount{"1", "/dev/ttyUSB0", c.passed, c.failed}};
        summary.seconds = c.seconds;
        EXPECT_EQ(summary.unitsPerHourText(), c.rate);
        EXPECT_EQ(summary.firstPassYieldText(), c.yield);
        const std::string table = stationSummaryTable(summary);
        EXPECT_NE(table.find(std::string("Passed units per hour: ") + c.rate), std::string::npos) << table;
        EXPECT_NE(table.find(std::string("first-pass yield: ") + c.yield), std::string::npos) << table;
        const std::string line = stationSummaryLogLine(summary, "1.0");
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
    }
}

TEST(StationReport, TableLinesUpItsColumns)
{
    const std::string table = stationTable({
        {"1", "/dev/ttyUSB0", JobEnd::Verified, 2100, 2100, "4CE9", 95.4, "", 212, ""},
        {"/dev/ttyACM10", "/dev/ttyACM10", JobEnd::PortLost, 1050, 2100, "", 61, "", 0, ""},
    });
    // Each column is as wide as its widest cell plus two: "/dev/ttyACM10" has 13 characters, so
    // the first two columns are 15 wide. The time 95.4 s shows as 01:35, and a missing checksum as
    // "-".
    EXPECT_EQ(table, "Port           Device         Result     Records    Unit checksum  Time   Resends\n"
                     "1              /dev/ttyUSB0   verified   2100/2100  4CE9           01:35  212\n"
                     "/dev/ttyACM10  /dev/ttyACM10  port lost  1050/2100  -              01:01  0\n");
}

} // namespace
