/*
 * RecordingFrontEnd answers every StationFrontEnd callback by appending its arguments to a public
 * vector, so a test reads afterwards what the station said and in what order.
 * ContinuousStationTest builds a Station whose settings read the fixture's virtual clock and whose
 * ports talk to BenchPort entries, keyed by device name. A test sets capture and adjust before
 * makeStation, schedules operator actions with after, and drives everything with tickAll or
 * runUntil. Each tick moves virtual time, then the bench, then any due actions, and only then the
 * station.
 */
#pragma once
// A station over simulated units on their cables, ticked in virtual time,
// with a front end that records what the station told it.

#include "jobs/station/Station.h"
#include "tests/support/BenchPort.h"
#include "tests/support/JournalLines.h"
#include "tests/support/UnitFixture.h"

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

// What the station told its front end.
class RecordingFrontEnd : public StationFrontEnd {
public:
    std::vector<std::string> errors;
    std::vector<std::pair<std::size_t, StationRow>> units;
    std::vector<std::size_t> waits;
    std::vector<std::pair<std::size_t, std::string>> stops;
    std::vector<std::size_t> absent;
    std::vector<std::string> strayBytes;
    std::vector<StationAlert> alerts;
    std::vector<std::string> notices;
    // Counts calls to askToProceed.
    int asked = 0;
    // Empty until stationEnded gives the run's status.
    std::optional<int> ended;
    // Called after the row is stored in units, so a test can swap or power-cycle the unit in
    // answer to its end.
    std::function<void(std::size_t, const StationRow&)> onUnit;

    // Every port's Ui writes into the same errors vector, and chooseFile always returns the file
    // given when the Ui was made.
    class Ui : public UserInterface {
    public:
        Ui(std::vector<std::string>& errors, std::string file) : errors(errors), file(std::move(file)) {}
        void showError(const std::string& message) override { errors.push_back(message); }
        void showHelp(int) override {}
        std::optional<ChosenFile> chooseFile(const std::string&) override { return ChosenFile{file, {}}; }
        void closeMainWindow() override {}

    private:
        std::vector<std::string>& errors;
        std::string file;
    };

    // The port is ignored: each port gets a Ui over the front end's one errors vector.
    std::unique_ptr<UserInterface> makeUi(const StationPort*, const std::string& file) override
    {
        return std::make_unique<Ui>(errors, file);
    }
    // Passes each piece of stray bytes text on into strayBytes.
    class StrayBytesView : public JobRunner::View {
    public:
        explicit StrayBytesView(std::vector<std::string>& said) : said(said) {}
        void jobStrayBytes(const std::string& text) override { said.push_back(text); }

    private:
        std::vector<std::string>& said;
    };
    std::unique_ptr<JobRunner::View> watchJob(const StationPort*, const JobControls*) override
    {
        return std::make_unique<StrayBytesView>(strayBytes);
    }
    void portAbsent(std::size_t port) override { absent.push_back(port); }
    // Calls ready at once, so the station goes on in the same call without a wait.
    void askToProceed(std::function<void()> ready) override
    {
        ++asked;
        ready();
    }
    void portWaiting(std::size_t port) override { waits.push_back(port); }
    void portStopped(std::size_t port, const std::string& reason) override { stops.emplace_back(port, reason); }
    void unitEnded(std::size_t port, const StationRow& row) override
    {
        units.emplace_back(port, row);
        if (onUnit)
            onUnit(port, row);
    }
    void alert(StationAlert what) override { alerts.push_back(what); }
    void notice(const std::string& text) override { notices.push_back(text); }
    void stationEnded(int status) override { ended = status; }
};

class ContinuousStationTest : public UnitFixture {
protected:
    // operator[] makes a default BenchPort the first time a device is named, even from the
    // devicePresent lambda.
    std::map<std::string, BenchPort> bench; // by device
    RecordingFrontEnd frontEnd;
    std::unique_ptr<Station> station;
    // Virtual time in microseconds, kept in step with clock.now by tickAll.
    int64_t nowUs = 0;
    bool capture = false;
    // Changes to the settings of the next station made.
    std::function<void(Station::Settings&)> adjust;
    // Things the test does at a later tick.
    std::multimap<int64_t, std::function<void()>> later;

    static std::string deviceOf(int n) { return "/dev/sim" + std::to_string(n); }

    // adjust runs after the defaults, so it can override any of them. An empty device name gets
    // its own VirtualLink with a default unit; any other device gets a BenchCable over its bench
    // entry.
    void makeStation(JobRunner::Kind kind, const std::string& file, int portCount, bool continuous = true)
    {
        Station::Settings settings;
        settings.job.kind = kind;
        settings.job.file = file;
        settings.job.fast = true;
        settings.job.capture = capture;
        // Job durations follow virtual time, not the wall clock.
        settings.job.seconds = [this] { return static_cast<double>(nowUs) / 1e6; };
        settings.continuous = continuous;
        settings.devicePresent = [this](const std::string& device) { return bench[device].deviceThere(); };
        settings.clock = &clock;
        settings.logPath = logPath();
        settings.version = "1.0";
        if (adjust)
            adjust(settings);
        auto makeForm = [this](UserInterface& portUi, const std::string& device) {
            std::unique_ptr<serial::SerialBackend> backend;
            if (device.empty())
                backend = std::make_unique<sim::VirtualLink>(sim::UnitConfig{});
            else
                backend = std::make_unique<BenchCable>(bench[device]);
            return makePortJob(portUi, std::move(backend));
        };
        station = std::make_unique<Station>(settings, simPorts(static_cast<std::size_t>(portCount)), makeForm,
                                            frontEnd, nullptr);
    }

    // Due actions run before station->tick, so an action scheduled for time t takes effect in the
    // tick that reaches t.
    void tickAll()
    {
        nowUs += SequencerTickUs;
        clock.now += SequencerTickSeconds;
        for (auto& [device, port] : bench)
            port.advance(SequencerTickUs);
        while (!later.empty() && later.begin()->first <= nowUs) {
            // The action is moved out and erased before it runs, so it can schedule more through
            // after without disturbing the loop.
            auto action = std::move(later.begin()->second);
            later.erase(later.begin());
            action();
        }
        station->tick();
    }
    // Stops at maxTicks even if done never holds, and then fails the assertion.
    void runUntil(const std::function<bool()>& done, int maxTicks = 400'000)
    {
        for (int i = 0; i < maxTicks && !done(); ++i)
            tickAll();
        ASSERT_TRUE(done()) << "still running after " << maxTicks << " ticks";
    }
    void after(double seconds, std::function<void()> action)
    {
        // Seconds become microseconds, e.g. 3 s at nowUs 0 is key 3,000,000; actions with the same
        // key run in the order they were added.
        later.emplace(nowUs + static_cast<int64_t>(seconds * 1e6), std::move(action));
    }

    // The job log, by its name in home.
    std::string logName = "uploads.jsonl";
    void logIn(const std::string& name)
    {
        // Points both logName and jobLogPath at the same file under home.
        logName = name;
        jobLogPath = home.file(name);
    }
    std::string logPath() const { return home.file(logName); }
    std::string logText() const
    {
        std::error_code error;
        // Empty when nothing regular is at the path, e.g. a removed file or a directory; the
        // error_code overload keeps is_regular_file from throwing.
        return std::filesystem::is_regular_file(logPath(), error) ? home.read(logName) : std::string();
    }
    // A line per unit's end, and the station's; the started lines apart.
    std::vector<std::string> logLines() const { return journalEndLines(logText()); }
    // Ends in the order the front end heard them.
    std::vector<JobEnd> endsOf(std::size_t port) const
    {
        std::vector<JobEnd> ends;
        for (const auto& [p, row] : frontEnd.units)
            if (p == port)
                ends.push_back(row.end);
        return ends;
    }
};
