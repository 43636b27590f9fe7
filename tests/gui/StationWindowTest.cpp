// The station window over simulated units in virtual time: each tile
// follows its unit from waiting to PASSED or FAILED, unit after unit, and
// Stop and Close treat units in work as the single-unit window does.

#include "app/gui/ElidedLabel.h"
#include "app/gui/PassphraseHash.h"
#include "app/gui/ShiftChart.h"
#include "firmware/FileSha256.h"
#include "tests/support/JournalLines.h"
#include "app/gui/StationTile.h"
#include "app/gui/StationWindow.h"
#include "records/JournalReader.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/BenchPort.h"
#include "tests/support/UnitFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <set>

namespace {

// Fixture for the station window over simulated units. `bench` holds one BenchPort per by-id path.
// The Services hooks record what the window asks: questions, jumper prompts, help topics, alerts
// and passphrases. Each hook answers from a field the test sets beforehand. Time moves only
// through tickOnce, so every state a test waits for is reached at a known virtual time.
class StationWindowTest : public UnitFixture {
protected:
    // The units on their cables, by the path the station opens.
    std::map<std::string, BenchPort> bench;
    // The port choices that listPorts reports before any remembered paths are added. It is rebuilt
    // by makeUnits, one entry per simulated unit.
    std::vector<PortChoice> listed;
    // Every text the window passed to the question hook, in order. Each question is answered with
    // the current value of `answer`, so a test sets `answer` before the call that may ask.
    std::vector<QString> questions;
    bool answer = false;
    // Counts calls to askJumpers. The stub calls `ready` at once and never calls the third
    // callback, so the factory job carries on without waiting.
    int jumperQuestions = 0;
    // Help topic numbers in the order F1 asked for them. F1OpensTheHelpNearestToWhatIsShown clears
    // this per case and expects exactly one entry.
    std::vector<int> helpTopics;
    // What chooseFile returns. Setting it has no effect until ChooseFileButton is clicked;
    // setUpWith clicks it only for the upload job.
    std::string chosenFile;
    // The station's profile, when the test writes one.
    std::string profilePath;
    // Alerts raised by the window, in order. ALotRunsOut expects UnitFailed then LotComplete, each
    // heard once.
    std::vector<StationAlert> alerts;
    // Answers to the passphrase questions, in turn; none left: cancelled.
    std::deque<std::string> passphrases;
    // Counts every call to askPassphrase, including those that find the queue empty. This is how a
    // test sees that a too-early unlock asked nothing.
    int passphrasesAsked = 0;
    // The database sender the window made last; it sends when told.
    records::JournalSender* sender = nullptr;
    // Replacing or resetting this destroys the previous window first. Loops call window.reset()
    // and bench.clear() so each case starts with no window and an empty bench.
    std::unique_ptr<StationWindow> window;

    // Builds the by-id path for 1-based port n by appending its digits. For example, n = 2 gives
    // "/dev/serial/by-id/usb-Sim_Unit_SN0002-if00", and n = 10 gives "...SN00010-if00".
    static std::string byIdOf(int n) { return "/dev/serial/by-id/usb-Sim_Unit_SN000" + std::to_string(n) + "-if00"; }

    // One unit per config, on ports 1, 2, ...; the window not yet made.
    // byId: the ports' by-id paths where not byIdOf(n).
    void makeUnits(const std::vector<sim::UnitConfig>& configs, const std::vector<std::string>& byId = {})
    {
        // Only `listed` is reset here, not `bench`. Tests that call makeUnits more than once clear
        // the bench themselves, or an old port would stay under its path.
        listed.clear();
        for (std::size_t i = 0; i < configs.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            // The given paths replace only the first byId.size() ports. With three configs and one
            // path, port 1 takes that path and ports 2 and 3 take byIdOf(2) and byIdOf(3).
            const std::string path = i < byId.size() ? byId[i] : byIdOf(n);
            // Each listed unit appears with device /dev/simN, its path and its serial text. The
            // last flag is true here, while listPorts adds remembered paths with false.
            listed.push_back(PortChoice{"/dev/sim" + std::to_string(n), path, "SN000" + std::to_string(n), true});
            // operator[] creates the BenchPort for a new path. plugIn then puts the unit of this
            // config on it.
            bench[path].plugIn(configs[i], 0);
        }
    }

    // Builds the hooks the window is made with. Every outside effect (ports, clock, files,
    // dialogs, database, host name) is routed back to this fixture.
    StationWindow::Services services()
    {
        StationWindow::Services s;
        // With an empty device name, the port job gets a VirtualLink over a default unit.
        // Otherwise it gets a cable to the bench port of that name. bench.at throws
        // std::out_of_range for a name the bench lacks, so the window must open only paths that
        // makeUnits put there.
        s.makeForm = [this](UserInterface& portUi, const std::string& device) {
            std::unique_ptr<serial::SerialBackend> backend;
            if (device.empty())
                backend = std::make_unique<sim::VirtualLink>(sim::UnitConfig{});
            else
                backend = std::make_unique<BenchCable>(bench.at(device));
            return makePortJob(portUi, std::move(backend));
        };
        // Both the seconds function and the clock pointer read the fixture's clock. Virtual time
        // moved by tickOnce or by a test adding to clock.now is the only time the window sees.
        s.seconds = [this] { return clock.now; };
        s.clock = &clock;
        s.programDir = home.path();
        s.logPath = home.file("uploads.jsonl");
        s.version = "1.0";
        // Returns the listed ports, then appends each remembered path that none of them already
        // has. Such a path becomes a choice with no device or serial and a false flag. For
        // example, remembered {byIdOf(1), "/tmp/x"} with port 1 listed adds only "/tmp/x".
        s.listPorts = [this](const std::vector<std::string>& remembered) {
            std::vector<PortChoice> all = listed;
            for (const std::string& path : remembered) {
                if (std::none_of(all.begin(), all.end(), [&path](const PortChoice& c) { return c.path() == path; }))
                    all.push_back(PortChoice{path, {}, {}, false});
            }
            return all;
        };
        // operator[] inserts a default BenchPort for a device the bench lacks before asking
        // deviceThere. Tests make a port absent through its `present` member instead.
        s.devicePresent = [this](const std::string& device) { return bench[device].deviceThere(); };
        s.chooseFile = [this] { return chosenFile; };
        // Records the question and returns `answer`. Stop and Close with a unit in work each ask
        // exactly one question through here.
        s.question = [this](const QString& text) {
            questions.push_back(text);
            return answer;
        };
        // Counts the jumper prompt and calls `ready` synchronously, as if the operator confirmed
        // at once.
        s.askJumpers = [this](const QString&, std::function<void()> ready, std::function<void()>) {
            ++jumperQuestions;
            ready();
        };
        // Only records the topic, so a test can compare the exact sequence after one key press.
        s.showHelp = [this](int topic) { helpTopics.push_back(topic); };
        // Makes an on-demand sender over the same journal the window logs to. The raw pointer is
        // kept while ownership goes to the window. A test can then call sendNow itself, and can
        // compare pointers to see that a second Start reuses the sender.
        s.sendRecords = [this](const std::string& url) {
            auto made = std::make_unique<records::JournalSender>(home.file("uploads.jsonl"), url,
                                                                 records::JournalSender::Mode::OnDemand);
            sender = made.get();
            return made;
        };
        // A fixed host name, so a station left without a name is recorded as "bench-7".
        s.hostName = [] { return std::string("bench-7"); };
        // Copied when services() runs, so writeProfile or a test must set profilePath before
        // makeWindow.
        s.profilePath = profilePath;
        s.alert = [this](StationAlert what) { alerts.push_back(what); };
        // Hands out the queued answers front first. An empty queue returns nullopt, which the
        // window takes as a cancelled question.
        s.askPassphrase = [this](const QString&) -> std::optional<std::string> {
            ++passphrasesAsked;
            if (passphrases.empty())
                return std::nullopt;
            std::string next = passphrases.front();
            passphrases.pop_front();
            return next;
        };
        // Left false; the tests call window->tick() themselves through tickOnce, so each step is
        // deterministic.
        s.tickTimer = false;
        return s;
    }

    // Makes the application object first, then a window over fresh services. The new window reads
    // station.txt and any profile, which is how tests check what a previous window kept.
    void makeWindow()
    {
        // Needed before any widget is built.
        testApplication();
        window = std::make_unique<StationWindow>(services());
    }

    // A new window: every port ticked, the file chosen, fast transfer.
    void setUpWith(const std::string& file, bool factory = false)
    {
        // Index 1 of JobBox is the factory job and index 0 the upload job.
        makeWindow();
        window->findChild<QComboBox*>("JobBox")->setCurrentIndex(factory ? 1 : 0);
        // Set before the click below so the click picks this file. For the factory job no file is
        // chosen.
        chosenFile = file;
        if (!factory)
            window->findChild<QPushButton*>("ChooseFileButton")->click();
        // Fast transfer keeps the simulated uploads short in ticks.
        window->findChild<QCheckBox*>("FastBox")->setChecked(true);
        // Ticks every listed path, so each unit from makeUnits gets a tile once Start is pressed.
        for (const PortChoice& c : listed)
            window->portList()->setTicked(c.path(), true);
    }
    // The same, then Start.
    void startWith(const std::string& file, bool factory = false)
    {
        setUpWith(file, factory);
        // Starts at once. Ports begin from "waiting for a unit" on the next tickUntil.
        window->startStation();
    }

    // Moves virtual time by one sequencer tick: the clock first, then each bench port, then the
    // window. This order lets the window read the bytes of the tick just passed.
    void tickOnce()
    {
        // The clock is read in seconds.
        clock.now += SequencerTickSeconds;
        // Each port is advanced in steps of 1000, (SequencerTickUs / 1000) times. Any remainder of
        // SequencerTickUs below 1000 is not advanced.
        for (auto& [device, port] : bench)
            for (int step = 0; step < SequencerTickUs / 1000; ++step)
                port.advance(1000);
        // Runs the window's sequencer over what the ports produced.
        window->tick();
    }
    // Ticks until done() holds; false if it has not after maxTicks.
    template <class Done> bool tickUntil(Done done, int maxTicks = 20'000)
    {
        // done() is checked before each tick, so a condition already true costs no tick.
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            tickOnce();
        }
        // One last check after the final tick, so a state reached on tick maxTicks still counts.
        return done();
    }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tickOnce();
    }
    // Exact comparison, so "PASSED" and "passed" differ. Tiles use lower-case states except PASSED
    // and FAILED.
    bool tileSays(std::size_t i, const char* words) const { return window->tile(i)->stateText() == words; }
    // Wraps tileSays as a predicate for tickUntil. `words` is a string literal at each call, so
    // the pointer outlives the lambda.
    auto says(std::size_t i, const char* words)
    {
        return [this, i, words] { return tileSays(i, words); };
    }
    // The state, counts and detail of tile i as std::string, for gtest messages and find/rfind.
    std::string stateOf(std::size_t i) const { return window->tile(i)->stateText().toStdString(); }
    std::string countsOf(std::size_t i) const { return window->tile(i)->countText().toStdString(); }
    std::string detailOf(std::size_t i) const { return window->tile(i)->detailText().toStdString(); }

    // Every tile and every control of the setup whole, at each small screen
    // of the desktop's scale.
    void expectWholeOnSmallScreens()
    {
        // In device pixels at the desktop's scale (the suite runs again at 1.25).
        struct Screen {
            // The screen size in device pixels.
            QSize pixels;
            // The scale this screen is tried at. Only the one matching the desktop's scale is
            // used.
            qreal scale;
        };
        // The scale the suite runs at, taken from the window, picks which screens are tried.
        const qreal scale = window->devicePixelRatioF();
        int tried = 0;
        // At scale 1.0 both 1024x600 and 1366x768 are tried. At 1.25 only 1366x768 at 1.25 is
        // tried.
        for (const Screen s : {Screen{{1024, 600}, 1.0}, Screen{{1366, 768}, 1.0}, Screen{{1366, 768}, 1.25}}) {
            // qFuzzyCompare avoids an exact floating-point test of the two scales.
            if (!qFuzzyCompare(s.scale, scale))
                continue;
            ++tried;
            // The room left is the screen minus 64 pixels of height, divided by the scale and
            // truncated. For example, 1366x768 at 1.25 gives 1092x563 logical pixels, and 1024x600
            // at 1.0 gives 1024x536.
            const QSize screen = s.pixels;
            SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
            // What the title bar and a panel leave.
            const QSize room(static_cast<int>(screen.width() / scale),
                             static_cast<int>((screen.height() - 64) / scale));
            // The window's least size is the larger of its size hint and its set minimum. It must
            // fit the room, or part of the window would be off screen.
            const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
            EXPECT_LE(least.width(), room.width());
            EXPECT_LE(least.height(), room.height());
            // Layouts run on posted LayoutRequest events. Sending them now lets the geometry
            // settle before it is checked.
            window->resize(room);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // The tiles where their page is shown, not behind the setup.
            const bool tilesShown = window->findChild<QWidget*>("TileArea")->isVisible();
            // Tiles are checked only when TileArea is visible; before Start the setup page covers
            // them.
            for (std::size_t i = 0; tilesShown && i < window->tileCount(); ++i) {
                StationTile* tile = window->tile(i);
                // A visible region whose bounding box equals the whole rect means nothing clips
                // the tile. The same test is applied to each visible child.
                EXPECT_EQ(tile->visibleRegion().boundingRect(), tile->rect()) << "tile " << i + 1;
                for (QWidget* part : tile->findChildren<QWidget*>()) {
                    if (part->isVisible()) {
                        EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect())
                            << "tile " << i + 1 << " " << part->objectName().toStdString();
                    }
                }
            }
            // The header, setup and profile controls. Each one that is visible must be unclipped.
            for (const char* name : {"StartButton", "StopButton", "StationTotals", "JobBox", "ChooseFileButton",
                                     "BaudBox", "FastBox", "PortList", "RefreshPortsButton", "PortPathEdit",
                                     "AddPortButton", "StationNameEdit", "OperatorEdit", "WorkOrderEdit",
                                     "DatabaseEdit", "StationLot", "SerialEdit", "ShiftChart", "UnlockButton",
                                     "ResetCountsButton", "LotBox", "SerialsBox", "SaveProfileButton", "LockButton"}) {
                // Some of these are hidden in some modes, such as the profile row before
                // unlocking, so the clipping test applies only to visible ones.
                QWidget* w = window->findChild<QWidget*>(name);
                if (w->isVisible()) {
                    EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << name;
                }
                // A label's words whole, not only the label.
                if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible() && !label->text().isEmpty()) {
                    // A label can be unclipped yet too narrow for its text. The text's horizontal
                    // advance must fit the label's contents rect.
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                        << name << ": " << label->text().toStdString();
                }
            }
        }
        // Without this, a scale matching no listed screen would check nothing and pass.
        EXPECT_GT(tried, 0) << "no screen at scale " << scale;
    }
};

// Two default units share one 300-record file. Port 1 is followed through erase, send and PASSED,
// port 2 to PASSED, and then port 1 again with a second unit.
TEST_F(StationWindowTest, ATileFollowsItsUnitsOneAfterAnother)
{
    makeUnits({{}, {}});
    // startWith returns at Start, before any tick, so the tiles still show "waiting for a unit".
    startWith(makeRecordFile("fw", 300));
    ASSERT_EQ(window->tileCount(), 2u);
    EXPECT_EQ(stateOf(0), "waiting for a unit");
    EXPECT_EQ(window->tile(0)->findChild<QLabel*>("TileDevice")->text(), "/dev/sim1");
    EXPECT_NE(window->tile(0)->findChild<ElidedLabel*>("TileSerial")->fullText().indexOf("SN0001"), -1);
    // The firmware line reports the record count of the file made.
    EXPECT_NE(window->firmwareText().indexOf("300 records, checksum"), -1) << window->firmwareText().toStdString();

    // Waiting for "erasing" first shows that this state is passed through before "sending".
    ASSERT_TRUE(tickUntil(says(0, "erasing"))) << stateOf(0);
    // At least 100 of the 300 records sent, so the bar and detail below are mid-transfer.
    ASSERT_TRUE(tickUntil([this] { return tileSays(0, "sending") && window->tile(0)->bar()->value() >= 100; }))
        << stateOf(0);
    EXPECT_TRUE(window->tile(0)->bar()->isVisibleTo(window.get()));
    // The bar counts records, so its maximum is the file's 300 records.
    EXPECT_EQ(window->tile(0)->bar()->maximum(), 300);
    EXPECT_NE(detailOf(0).find(" of 300"), std::string::npos) << detailOf(0);
    EXPECT_NE(detailOf(0).find("left"), std::string::npos) << detailOf(0);

    ASSERT_TRUE(tickUntil(says(0, "PASSED"))) << stateOf(0) << " " << detailOf(0);
    // rfind with position 0 is a starts-with test. The text after "Last unit " is not checked.
    EXPECT_EQ(countsOf(0).rfind("Passed 1   Failed 0   Last unit ", 0), 0u) << countsOf(0);
    EXPECT_FALSE(window->tile(0)->bar()->isVisibleTo(window.get()));
    ASSERT_TRUE(tickUntil(says(1, "PASSED")));
    // Two units, both passed at the first try, give a yield of 100.0 %.
    EXPECT_EQ(window->totalsText().toStdString().rfind("Passed 2   Failed 0   First-pass yield 100.0 %", 0), 0u)
        << window->totalsText().toStdString();

    // The finished unit runs its application: no next unit yet, and the
    // result stays for the operator to see.
    ticks(400);
    // After 400 ticks the finished unit is not taken for a new one. PASSED stays, and the station
    // still runs.
    EXPECT_EQ(stateOf(0), "PASSED");
    EXPECT_EQ(detailOf(0), "Waiting for the next unit");
    EXPECT_TRUE(window->running());

    // A new unit on port 1 (the same one, powered up again in its boot block).
    bench.at(byIdOf(1)).current().powerCycleUnit();
    // Power-cycling the same unit puts it back in its boot block, which the port takes for a new
    // unit.
    ASSERT_TRUE(tickUntil(says(0, "sending")));
    ASSERT_TRUE(tickUntil(says(0, "PASSED")));
    // Port 1 now has two passes and port 2 still one, so each tile keeps its own counts while the
    // totals add them (3).
    EXPECT_EQ(countsOf(0).rfind("Passed 2   Failed 0", 0), 0u) << countsOf(0);
    EXPECT_EQ(countsOf(1).rfind("Passed 1   Failed 0", 0), 0u) << countsOf(1);
    EXPECT_EQ(window->totalsText().toStdString().rfind("Passed 3   Failed 0", 0), 0u);
    // Checks the second unit on port 1 holds the records of the file.
    expectMemoryHoldsRecords(home.file("fw.TUF"), bench.at(byIdOf(1)).current().unit().mainMemory());
}

// The percentage is drawn beside the bar, never across the edge of its
// fill where half of it would stand on the fill's colour.
TEST_F(StationWindowTest, TheBarsPercentageStandsBesideIt)
{
    // One unit with 300 records, at 1024x536, shown so the geometry is real.
    makeUnits({{}});
    startWith(makeRecordFile("fw", 300));
    window->resize(1024, 600 - 64);
    window->show();
    StationTile* tile = window->tile(0);
    // Half of 300, so the percentage text is mid-range.
    ASSERT_TRUE(tickUntil([&] { return tileSays(0, "sending") && tile->bar()->value() >= 150; }));
    // The layout runs on posted events; without them the label geometry would not be checked as
    // laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The bar draws no text of its own; the barText label shows the same string instead.
    EXPECT_FALSE(tile->bar()->isTextVisible());
    QLabel* text = tile->barText();
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), tile->bar()->text());
    EXPECT_TRUE(text->text().endsWith('%')) << text->text().toStdString();
    // Label and bar do not overlap, so the text is never drawn across the fill.
    EXPECT_FALSE(text->geometry().intersects(tile->bar()->geometry()));
    // Wide enough for "100%", the widest value, so the label does not need to grow during the
    // transfer.
    EXPECT_GE(text->contentsRect().width(), text->fontMetrics().horizontalAdvance("100%"));

    ASSERT_TRUE(tickUntil(says(0, "PASSED")));
    // Once the unit has passed, the percentage label is hidden.
    EXPECT_FALSE(text->isVisible());
}

// A fixture that sends bytes but no unit's answer is not an empty one: its
// tile says so, and nothing is counted.
TEST_F(StationWindowTest, AFixtureThatSendsNoiseSaysSo)
{
    // A unit that never answers but sends 20 noise bytes a second, on port 2.
    sim::UnitConfig noise;
    noise.silent = true;
    noise.noiseBytesPerSecond = 20;
    makeUnits({{}, noise});
    startWith(makeRecordFile("fw", 100));
    // The noisy port gets its own state rather than "waiting for a unit".
    ASSERT_TRUE(tickUntil(says(1, "something answers, but not as a unit"))) << stateOf(1);
    EXPECT_EQ(detailOf(1), "not as a unit in its boot block");
    ASSERT_TRUE(tickUntil(says(0, "PASSED")));
    // Noise is neither a pass nor a fail.
    EXPECT_EQ(countsOf(1).rfind("Passed 0   Failed 0", 0), 0u) << countsOf(1);
}

// A unit failing at request 100, and one vanishing after 120 of 300 records. Each fails on port
// 2's tile while port 1 passes beside it.
TEST_F(StationWindowTest, AFaultyUnitFailsOnItsOwnTile)
{
    struct Case {
        const char* name;
        sim::UnitConfig faulty;
        const char* state;
        const char* detail;
    };
    sim::UnitConfig failing;
    // The case's unit fails at request 100.
    failing.failAtRequest = 100;
    sim::UnitConfig vanishing;
    // The case's unit disappears after 120 records, before the transfer ends.
    vanishing.vanishAfterRecords = 120;
    for (const Case& c : {Case{"fails", failing, "FAILED", "Upload failed"},
                          Case{"vanishes", vanishing, "FAILED",
                                "port lost during the transfer: this unit has no working firmware"}}) {
        SCOPED_TRACE(c.name);
        // Each case starts with no window and an empty bench.
        window.reset();
        bench.clear();
        makeUnits({{}, c.faulty});
        startWith(makeRecordFile(c.name, 300));
        // Port 2 is waited on by its count first. Port 1's pass is waited on after, so totals hold
        // one of each.
        ASSERT_TRUE(tickUntil([this] { return countsOf(1).rfind("Passed 0   Failed 1", 0) == 0; })) << countsOf(1);
        ASSERT_TRUE(tickUntil(says(0, "PASSED")));
        EXPECT_EQ(stateOf(1), c.state);
        // find, not equality: the detail may add words around the expected reason.
        EXPECT_NE(detailOf(1).find(c.detail), std::string::npos) << detailOf(1);
        EXPECT_EQ(window->totalsText().toStdString().rfind("Passed 1   Failed 1", 0), 0u);
    }
}

// Port 2's device is absent when Start is pressed. Its tile waits and names the by-id path. Once
// the device is back, the port uploads as usual.
TEST_F(StationWindowTest, APortWithoutItsDeviceWaitsForIt)
{
    makeUnits({{}, {}});
    // Opening fails with IE_BADID while the device is marked absent.
    bench.at(byIdOf(2)).current().setOpenResult(serial::IE_BADID);
    bench[byIdOf(2)].present = false;
    startWith(makeRecordFile("fw", 100));
    ASSERT_TRUE(tickUntil(says(1, "waiting for the device")));
    EXPECT_NE(detailOf(1).find(byIdOf(2)), std::string::npos) << detailOf(1);
    // Exact equality: with no unit yet, nothing follows the counts.
    EXPECT_EQ(countsOf(1), "Passed 0   Failed 0");
    // Plugged in: the port takes up its work.
    bench.at(byIdOf(2)).current().setOpenResult(0);
    bench[byIdOf(2)].present = true;
    ASSERT_TRUE(tickUntil(says(1, "PASSED"))) << stateOf(1) << " " << detailOf(1);
}

// On a 1024 wide screen a long by-id path in a tile's reason gives up its
// middle; the words after it stay whole, however many tiles share the row.
TEST_F(StationWindowTest, ALongDevicePathIsShortenedInTheReasonNotItsWords)
{
    // A long by-id path given to port 1. The other ports of 2 or 8 tiles take byIdOf(n).
    const std::string path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    for (const std::size_t count : {1u, 2u, 8u}) {
        SCOPED_TRACE(std::to_string(count) + " tiles");
        window.reset();
        bench.clear();
        // With 1, 2 and 8 tiles the tile width shrinks, so the elision is tried at several widths.
        makeUnits(std::vector<sim::UnitConfig>(count), {path});
        // Port 1 absent, so its tile's detail holds the path.
        bench.at(path).present = false;
        startWith(makeRecordFile("fw", 20));
        window->resize(1024, 600 - 64);
        window->show();
        ASSERT_TRUE(tickUntil(says(0, "waiting for the device")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        auto* detail = window->tile(0)->findChild<ElidedLabel*>("TileDetail");
        const QString full = detail->fullText();
        // Where the path starts in the full detail; the text after it is what must stay whole.
        const qsizetype at = full.indexOf(QString::fromStdString(path));
        ASSERT_NE(at, -1) << full.toStdString();
        const QString after = full.mid(at + static_cast<qsizetype>(path.size()));
        ASSERT_FALSE(after.isEmpty()) << full.toStdString();
        // On at most two lines, each within the tile.
        const QStringList lines = detail->text().split('\n');
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines)
            EXPECT_LE(detail->fontMetrics().horizontalAdvance(line), detail->contentsRect().width());
        // Joined with spaces, the shown lines are compared with the full text. This assumes a line
        // break falls where a space was.
        const QString shown = lines.join(' ');
        // The words after the path stay whole at any width.
        EXPECT_TRUE(shown.endsWith(after)) << shown.toStdString();
        // With 8 tiles, the shown text holds an ellipsis (U+2026), so part of the path was cut.
        if (count > 2) {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        }
        // With 1 or 2 tiles, the words before the path are kept in full as well.
        if (count <= 2) {
            EXPECT_TRUE(shown.startsWith(full.left(at))) << shown.toStdString();
        }
    }
}

// A file that cannot be converted stops the station before any port starts.
TEST_F(StationWindowTest, AFileThatCannotBeConvertedReachesNoPort)
{
    makeUnits({{}, {}});
    home.write("text.h86", "hello world\n");
    startWith(home.file("text.h86"));
    // Ending within 200 ticks shows the failure comes at Start, not after a unit.
    ASSERT_TRUE(tickUntil([this] { return !window->running(); }, 200));
    EXPECT_NE(window->messageText().indexOf("line 1"), -1) << window->messageText().toStdString();
    // Exit status 2 for a file that could not be prepared.
    EXPECT_EQ(window->station()->exitStatus(), 2);
    EXPECT_EQ(stateOf(0), "not started");
    EXPECT_EQ(stateOf(1), "not started");
    // Start is enabled again so the operator can choose another file.
    EXPECT_TRUE(window->findChild<QPushButton*>("StartButton")->isEnabled());
}

// Port 2's unit never answers, so after port 1 passes, no port has a unit in work.
TEST_F(StationWindowTest, StopBetweenUnitsEndsAtOnceWithoutAQuestion)
{
    sim::UnitConfig silent;
    silent.silent = true;
    makeUnits({{}, silent});
    startWith(makeRecordFile("fw", 200));
    ASSERT_TRUE(tickUntil(says(0, "PASSED")));
    // The silent unit is only a port still waiting for its unit.
    EXPECT_EQ(stateOf(1), "waiting for a unit");
    // F5 from wherever the focus is.
    QTest::keyClick(window->tile(0), Qt::Key_F5);
    // Stopped at once, without a question, since nothing was mid-transfer.
    EXPECT_FALSE(window->running());
    EXPECT_TRUE(questions.empty());
    // Stop changes no finished result.
    EXPECT_EQ(stateOf(0), "PASSED");
    // The state stays PASSED and only the detail says the port stopped.
    EXPECT_EQ(detailOf(0), "port stopped");
    EXPECT_EQ(stateOf(1), "stopped");
    // Exit status 0 for a stop with no unit interrupted.
    EXPECT_EQ(window->station()->exitStatus(), 0);
    EXPECT_TRUE(window->findChild<QPushButton*>("StartButton")->isEnabled());
    // The summary of the run follows the unit's line in the log.
    EXPECT_NE(home.read("uploads.jsonl").find("\"kind\":\"station\""), std::string::npos);
}

// Stop during "sending", answered yes then no. Yes interrupts with exit 130 and a fail. No lets
// the unit finish, then ends with exit 0.
TEST_F(StationWindowTest, StopWithAUnitInWorkAsksWhetherToInterruptIt)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        window.reset();
        bench.clear();
        questions.clear();
        makeUnits({{}});
        startWith(makeRecordFile("fw", 300));
        ASSERT_TRUE(tickUntil(says(0, "sending")));
        // Set just before Stop, since the question is asked inside the click.
        answer = yes;
        window->findChild<QPushButton*>("StopButton")->click();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].toStdString(),
                  "An upload is running. Stopping now leaves the unit without working firmware. Stop anyway?");
        if (yes) {
            EXPECT_FALSE(window->running());
            // 130 is the exit status of an interrupted run, the same as a confirmed Close.
            EXPECT_EQ(window->station()->exitStatus(), 130);
            EXPECT_EQ(countsOf(0).rfind("Passed 0   Failed 1", 0), 0u) << countsOf(0);
        } else {
            // The unit is finished, then the port ends.
            EXPECT_TRUE(window->running());
            EXPECT_EQ(window->messageText(), "Stopping: each port with a unit stops once its unit is done");
            // With "no", the station ends by itself once the unit is done.
            ASSERT_TRUE(tickUntil([this] { return !window->running(); }));
            EXPECT_EQ(countsOf(0).rfind("Passed 1   Failed 0", 0), 0u) << countsOf(0);
            EXPECT_EQ(window->station()->exitStatus(), 0);
        }
        // A unit left half-written stays red; a finished one keeps its result.
        EXPECT_EQ(stateOf(0), yes ? "FAILED" : "PASSED");
        if (yes) {
            // The detail starts with the reason the unit has no working firmware.
            EXPECT_EQ(detailOf(0).rfind("interrupted during the transfer: this unit has no working firmware", 0), 0u)
                << detailOf(0);
        }
    }
}

// The header says what is true: "Stopping" only while a port still
// finishes its unit, "Stopped" with the final counts once every port has.
TEST_F(StationWindowTest, TheHeaderSaysStoppedOnceEveryPortHasStopped)
{
    // The header says "Stopping" only while a unit is still sent. Once every port is done, it says
    // "Stopped" with the final counts, for three ways a stop can go.
    const QString stopping = "Stopping: each port with a unit stops once its unit is done";
    struct Case {
        const char* name;
        bool unitInWork;
        bool interrupt;
        const char* counts;
    };
    // The counts expected after two passes, plus a third unit that either passes or is
    // interrupted.
    for (const Case& c : {Case{"between units", false, false, "Passed 2   Failed 0"},
                          Case{"unit finishes first", true, false, "Passed 3   Failed 0"},
                          Case{"unit interrupted", true, true, "Passed 2   Failed 1"}}) {
        SCOPED_TRACE(c.name);
        window.reset();
        bench.clear();
        questions.clear();
        makeUnits({{}, {}});
        startWith(makeRecordFile("fw", 300));
        ASSERT_TRUE(tickUntil(says(0, "PASSED")));
        if (c.unitInWork) {
            // A second unit on port 1, caught while sending, so a unit is in work at Stop.
            bench.at(byIdOf(1)).current().powerCycleUnit();
            ASSERT_TRUE(tickUntil(says(0, "sending")));
        }
        ASSERT_TRUE(tickUntil(says(1, "PASSED")));
        // The answer to the question Stop asks only when a unit is in work.
        answer = c.interrupt;
        // stopStation is called directly, not through the button, so the same path is taken as for
        // F5 and the button.
        window->stopStation();
        if (c.unitInWork && !c.interrupt) {
            EXPECT_TRUE(window->running());
            EXPECT_EQ(window->messageText(), stopping);
            // A few ticks later port 1 is still sending, and the header has not jumped to
            // "Stopped".
            ticks(3);
            EXPECT_EQ(window->messageText(), stopping) << "while port 1 still sends";
            ASSERT_TRUE(tickUntil([this] { return !window->running(); }));
        }
        EXPECT_FALSE(window->running());
        const QString end = window->messageText();
        // The end message starts with "Stopped   " and the counts, and ends with the same totals
        // text the header shows.
        EXPECT_TRUE(end.startsWith(QString("Stopped   ") + c.counts)) << end.toStdString();
        EXPECT_TRUE(end.endsWith(window->totalsText())) << end.toStdString();
        // Each tile shows what its model says, so the widgets caught up with the final state.
        for (std::size_t i = 0; i < window->tileCount(); ++i) {
            SCOPED_TRACE("tile " + std::to_string(i + 1));
            EXPECT_EQ(stateOf(i), window->tileModel(i).words());
            EXPECT_EQ(detailOf(i), window->tileModel(i).detail());
        }
    }
}

// Declining the close keeps the window open and the upload going. Accepting it ends the run like a
// confirmed Stop.
TEST_F(StationWindowTest, ClosingWithAUnitInWorkAsksFirst)
{
    makeUnits({{}});
    startWith(makeRecordFile("fw", 300));
    ASSERT_TRUE(tickUntil(says(0, "sending")));
    answer = false;
    // close() returns false when the question is answered no.
    EXPECT_FALSE(window->close());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].indexOf("Closing now leaves the unit without working firmware. Close anyway?"), -1);
    EXPECT_TRUE(window->running());
    ticks(5);
    // Five ticks later the unit is still sending, so declining did not pause or stop it.
    EXPECT_EQ(stateOf(0), "sending");
    answer = true;
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->running());
    // Closing mid-transfer ends with the same status as an interrupted Stop.
    EXPECT_EQ(window->station()->exitStatus(), 130);
}

// Two units with jumpers fitted on the factory job. The jumper question is asked once for the
// whole station, not per unit.
TEST_F(StationWindowTest, TheFactoryJobAsksForTheJumpersOnce)
{
    sim::UnitConfig jumpers;
    jumpers.jumpersFitted = true;
    makeUnits({jumpers, jumpers});
    // No file for the factory job; startWith skips the file button when factory is true.
    startWith("", true);
    ASSERT_TRUE(tickUntil([this] { return tileSays(0, "PASSED") && tileSays(1, "PASSED"); }))
        << stateOf(0) << " " << detailOf(0);
    EXPECT_EQ(jumperQuestions, 1);
}

// The choices are written to station.txt at Start and read back by the next window.
TEST_F(StationWindowTest, TheSetupIsKeptBetweenRuns)
{
    makeUnits({{}, {}, {}});
    const std::string file = makeRecordFile("fw", 20);
    makeWindow();
    chosenFile = file;
    window->findChild<QPushButton*>("ChooseFileButton")->click();
    window->findChild<QComboBox*>("BaudBox")->setCurrentText("38400");
    // Port 3 is ticked before port 1, yet the file lists them 1 then 3, so the order does not
    // follow the ticks.
    window->portList()->setTicked(byIdOf(3), true);
    window->portList()->setTicked(byIdOf(1), true);
    window->startStation();
    ASSERT_TRUE(window->running());
    // fast=off because FastBox was not set here; job=upload is JobBox's index 0.
    EXPECT_EQ(home.read("station.txt"), "file=" + file + "\njob=upload\nbaud=38400\nfast=off\nport=" + byIdOf(1) +
                                            "\nport=" + byIdOf(3) + "\n");
    window->stopStation();

    // The next window reads the same station.txt.
    makeWindow();
    const StationChoices c = window->choices();
    EXPECT_EQ(c.file, file);
    EXPECT_EQ(c.baud, "38400");
    EXPECT_EQ(c.ports, (std::vector<std::string>{byIdOf(1), byIdOf(3)}));
    // The firmware label's tooltip names the prepared file fw.TUF.
    EXPECT_NE(window->findChild<QWidget*>("FirmwareLabel")->toolTip().toStdString().find("fw.TUF"),
              std::string::npos);
}

// What the setup names of the bench reaches every unit's record, and is
// kept for the next run; a station without a name is the computer's.
TEST_F(StationWindowTest, TheBenchsNamesReachEveryUnitsRecord)
{
    // A station named in the setup is recorded as given. An empty name becomes the host name
    // "bench-7" in the record, while the kept choice stays empty.
    struct Case {
        const char* station;
        const char* expectedStation;
    };
    for (const Case c : {Case{"Line 2 bench 3", "Line 2 bench 3"}, Case{"", "bench-7"}}) {
        SCOPED_TRACE(c.station);
        bench.clear();
        // The journal is removed so each case reads exactly one unit record.
        std::remove(home.file("uploads.jsonl").c_str());
        makeUnits({{}});
        setUpWith(makeRecordFile("fw", 20));
        window->findChild<QLineEdit*>("StationNameEdit")->setText(c.station);
        // The spaces around the operator's name are dropped, both in the record and in the kept
        // choices.
        window->findChild<QLineEdit*>("OperatorEdit")->setText("  Ana  ");
        window->findChild<QLineEdit*>("WorkOrderEdit")->setText("WO-1234");
        window->startStation();
        ASSERT_TRUE(tickUntil(says(0, "PASSED"))) << stateOf(0);
        window->stopStation();
        ASSERT_FALSE(window->running());

        // Read back through the same reader the database sender relies on; nothing may be refused.
        const records::JournalUnits journal = records::readJournal(home.file("uploads.jsonl"));
        EXPECT_TRUE(journal.refused.empty());
        ASSERT_EQ(journal.units.size(), 1u);
        const records::UnitRecord& unit = journal.units.front();
        EXPECT_EQ(unit.result, "done");
        EXPECT_EQ(unit.text("station"), c.expectedStation);
        EXPECT_EQ(unit.text("operator"), "Ana");
        EXPECT_EQ(unit.text("work_order"), "WO-1234");

        // A new window over the same files shows what was kept.
        makeWindow();
        const StationChoices kept = window->choices();
        EXPECT_EQ(kept.stationName, c.station);
        EXPECT_EQ(kept.operatorName, "Ana");
        EXPECT_EQ(kept.workOrder, "WO-1234");
    }
}

// A database that is away costs the line nothing: the units go on, and the
// header counts the records waiting until they are sent.
TEST_F(StationWindowTest, TheHeaderCountsTheRecordsWaitingForTheDatabase)
{
    // A database that cannot be reached: units go on, the records wait, and the header counts
    // them.
    makeUnits({{}, {}});
    setUpWith(makeRecordFile("fw", 20));
    // No server listens in a folder that does not exist.
    const std::string away = "postgresql:///units?host=" + home.file("no-server") + "&connect_timeout=1";
    window->findChild<QLineEdit*>("DatabaseEdit")->setText(QString::fromStdString(away));
    window->startStation();
    // The sender is made at Start when a database is set.
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(window->logText().toStdString(), "Log: " + home.file("uploads.jsonl") + "   Database: up to date");
    ASSERT_TRUE(tickUntil([this] { return tileSays(0, "PASSED") && tileSays(1, "PASSED"); }));
    // Asked to send now, the sender fails, since nothing listens.
    EXPECT_FALSE(sender->sendNow());
    // One tick lets the header pick up the two records still waiting.
    window->tick();
    EXPECT_EQ(window->logText().toStdString(),
              "Log: " + home.file("uploads.jsonl") + "   2 records waiting for the database");
    EXPECT_NE(window->findChild<ElidedLabel*>("StationLog")->toolTip().indexOf("no-server"), -1)
        << window->findChild<ElidedLabel*>("StationLog")->toolTip().toStdString();
    EXPECT_TRUE(window->running());
    // The database URL is kept in station.txt as a records= line.
    EXPECT_EQ(home.read("station.txt").find("records=" + away + "\n") != std::string::npos, true);

    // The same database at the next Start keeps its sender and what waits.
    window->stopStation();
    // Compared after the second Start to show the sender was reused, not replaced.
    records::JournalSender* first = sender;
    window->startStation();
    EXPECT_EQ(sender, first);
    window->stopStation();
}

// A password in the URL would sit in the setup file in clear: refused
// before anything starts, and not kept.
TEST_F(StationWindowTest, ADatabaseUrlWithAPasswordIsRefused)
{
    // A URL with a password is refused at Start: no station, no sender. The password appears
    // neither in the message nor in station.txt.
    makeUnits({{}});
    setUpWith(makeRecordFile("fw", 20));
    window->findChild<QLineEdit*>("DatabaseEdit")->setText("postgresql://bench:secret@db/units");
    window->startStation();
    EXPECT_EQ(window->station(), nullptr);
    EXPECT_EQ(window->messageText().indexOf("Database: "), 0) << window->messageText().toStdString();
    EXPECT_EQ(window->messageText().indexOf("secret"), -1) << window->messageText().toStdString();
    EXPECT_EQ(sender, nullptr);
    EXPECT_EQ(home.read("station.txt").find("secret"), std::string::npos);
}

// Return and the keypad's Enter press the focused button: the setup's
// Choose file, then Start, Stop and Setup in the header.
TEST_F(StationWindowTest, EnterPressesTheFocusedButton)
{
    // Each step focuses one button and presses Return or keypad Enter on it. Its check then sees
    // what that button did, in the order of setup, Start, Stop and Setup.
    struct Step {
        const char* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> pressed;
    };
    makeUnits({{}});
    const std::string file = makeRecordFile("fw", 20);
    makeWindow();
    window->show();
    window->portList()->setTicked(byIdOf(1), true);
    chosenFile = file;
    auto* setup = window->findChild<QWidget*>("StationSetup");
    // The keys alternate between Return and keypad Enter, so both keys work on both kinds of
    // button.
    const Step steps[] = {
        {"ChooseFileButton", Qt::Key_Return, Qt::NoModifier, [&] { EXPECT_EQ(window->choices().file, file); }},
        {"StartButton", Qt::Key_Enter, Qt::KeypadModifier,
         [&] {
             EXPECT_TRUE(window->running());
             EXPECT_FALSE(setup->isVisible());
             // Runs the unit to PASSED, so Stop next ends a run with no unit in work and asks
             // nothing.
             ASSERT_TRUE(tickUntil(says(0, "PASSED")));
         }},
        {"StopButton", Qt::Key_Return, Qt::NoModifier, [&] { EXPECT_FALSE(window->running()); }},
        {"SetupButton", Qt::Key_Enter, Qt::KeypadModifier, [&] { EXPECT_TRUE(setup->isVisible()); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        auto* button = window->findChild<QPushButton*>(step.button);
        // Each button must be enabled when its turn comes, or the step before did not take effect.
        ASSERT_TRUE(button->isEnabled());
        button->setFocus(Qt::TabFocusReason);
        // The key goes to the button only if it holds the focus, which is checked before pressing.
        ASSERT_EQ(window->focusWidget(), button);
        QTest::keyClick(button, step.key, step.modifiers);
        step.pressed();
    }
}

// F1 opens the help at the topic nearest to the station's work: choosing
// the file in the setup, the upload on the tiles, the factory job.
TEST_F(StationWindowTest, F1OpensTheHelpNearestToWhatIsShown)
{
    // Topic 3 for the upload setup, 4 for the upload tiles, and 9 for the factory job either way.
    struct Case {
        const char* name;
        bool factory;
        bool started;
        int topic;
    };
    for (const Case& c : {Case{"upload setup", false, false, 3}, Case{"upload tiles", false, true, 4},
                          Case{"factory setup", true, false, 9}, Case{"factory tiles", true, true, 9}}) {
        SCOPED_TRACE(c.name);
        window.reset();
        bench.clear();
        helpTopics.clear();
        makeUnits({{}});
        if (c.started) {
            // Started cases get the fw file for the upload job, or no file for the factory job.
            startWith(c.factory ? std::string() : makeRecordFile("fw", 20), c.factory);
            ASSERT_TRUE(window->running());
        } else {
            makeWindow();
            window->findChild<QComboBox*>("JobBox")->setCurrentIndex(c.factory ? 1 : 0);
        }
        window->show();
        // The focus is on the port list before Start and on the Stop button after, so F1 is
        // pressed from where an operator would be.
        QWidget* focus = c.started ? window->findChild<QWidget*>("StopButton") : window->portList();
        focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus, Qt::Key_F1);
        EXPECT_EQ(helpTopics, std::vector<int>{c.topic});
    }
}

// A port typed by path: a name that is not a device path is refused with a message, and a path is
// added ticked.
TEST_F(StationWindowTest, APortCanBeAddedByItsPath)
{
    makeUnits({{}});
    makeWindow();
    auto* edit = window->findChild<QLineEdit*>("PortPathEdit");
    edit->setText("COM1");
    QTest::keyClick(edit, Qt::Key_Return);
    // "COM1" is refused, and nothing gets ticked.
    EXPECT_EQ(window->messageText(), "Port COM1: give a device path");
    EXPECT_TRUE(window->portList()->tickedPaths().empty());
    edit->setText("/tmp/unit1");
    window->findChild<QPushButton*>("AddPortButton")->click();
    EXPECT_EQ(window->portList()->tickedPaths(), std::vector<std::string>{"/tmp/unit1"});
    // The one listed unit plus the added path.
    EXPECT_EQ(window->portList()->count(), 2);
    EXPECT_EQ(window->messageText(), "");
    // After a successful add, the message and the entry are cleared.
    EXPECT_EQ(edit->text(), "");
}

// A setup line for baud is ignored with a message. Start then says, in turn, what is missing: the
// ports, the file, and the file itself.
TEST_F(StationWindowTest, WhatIsMissingIsSaidBeforeAnythingStarts)
{
    makeUnits({{}});
    home.write("station.txt", "job=upload\nbaud=115200\n");
    makeWindow();
    // The message names station.txt with the line number of the unknown line.
    EXPECT_EQ(window->messageText().toStdString(),
              home.file("station.txt") + " line 2: \"baud=115200\" means nothing here; it is ignored");
    window->startStation();
    EXPECT_EQ(window->messageText(), "Tick the ports to use in the setup");
    window->portList()->setTicked(byIdOf(1), true);
    window->startStation();
    EXPECT_EQ(window->messageText(), "Choose the firmware file in the setup");
    chosenFile = home.file("missing.h86");
    window->findChild<QPushButton*>("ChooseFileButton")->click();
    window->startStation();
    EXPECT_NE(window->messageText().indexOf("missing.h86"), -1) << window->messageText().toStdString();
    // Each refusal leaves no station.
    EXPECT_EQ(window->station(), nullptr);
}

// The .BIN file is converted at Start, and its count and checksum are those of the converted
// records.
TEST_F(StationWindowTest, TheHeaderShowsTheLogAndTheFileIsPreparedOnce)
{
    makeUnits({{}, {}});
    makeRecordFile("fw", 50);
    startWith(home.file("fw.BIN"));
    EXPECT_NE(window->findChild<ElidedLabel*>("StationLog")->fullText().indexOf(
                  QString::fromStdString(home.file("uploads.jsonl"))),
              -1);
    ASSERT_TRUE(tickUntil([this] { return tileSays(0, "PASSED") && tileSays(1, "PASSED"); }));
    // Converted at Start: the count and checksum are those of the records made.
    EXPECT_NE(window->firmwareText().indexOf("fw.BIN  50 records, checksum "), -1)
        << window->firmwareText().toStdString();
}

// Eight tiles on a small screen: every tile whole, none cut off; the setup
// before them likewise.
TEST_F(StationWindowTest, EightTilesFitSmallScreens)
{
    // Eight units, checked first on the setup page and then on the tiles.
    makeUnits(std::vector<sim::UnitConfig>(8));
    makeWindow();
    window->show();
    const std::string file = makeRecordFile("fw", 20);
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "tiles" : "setup");
        if (started) {
            // startWith makes a new window, so it is shown again before checking.
            startWith(file);
            ASSERT_EQ(window->tileCount(), 8u);
            window->show();
        }
        expectWholeOnSmallScreens();
    }
}

} // namespace

namespace {

// The station on a profile, as the line's engineer leaves it for an
// operator: locked, the firmware pinned, a serial number per unit, a lot.
class StationProfileWindowTest : public StationWindowTest {
protected:
    // The firmware file the profile pins by its SHA-256.
    std::string file;

    // A profile of the given ports (1-based) with the settings added.
    void writeProfile(const std::vector<int>& portNumbers, const std::string& settings, bool locked = true)
    {
        // The settings are pasted in as JSON members without a leading comma, for example
        // "\"lot\": 3". Locking adds the hash of "engineer-pass", never the passphrase itself.
        file = makeRecordFile("fw", 20);
        std::string list;
        for (int n : portNumbers)
            list += (list.empty() ? "\"" : ", \"") + byIdOf(n) + "\"";
        // Set here so the next makeWindow opens this profile.
        profilePath = home.file("line.json");
        home.write("line.json", "{\"job\": \"upload\", \"firmware\": \"fw.TUF\", \"firmwareSha256\": \"" +
                                    firmware::FileSha256(file) + "\", \"fast\": true, \"ports\": [" + list + "], " +
                                    settings + (locked ? ", \"lock\": \"" + hashPassphrase("engineer-pass") + "\"" : "") +
                                    "}");
    }
    // The controls a mouse or the keyboard can reach now.
    std::set<std::string> reachable() const
    {
        // Names of the controls a user can reach now: visible in the window, enabled and
        // tab-focusable. Widgets with no name or with Qt's internal "qt_" names are skipped.
        std::set<std::string> names;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->isVisibleTo(window.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                !w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
                names.insert(w->objectName().toStdString());
        }
        return names;
    }
    std::vector<std::string> eventsLogged() const
    {
        // Events of the station-event lines in the journal, in order. There are none if the
        // journal does not exist yet.
        std::vector<std::string> events;
        if (!home.exists("uploads.jsonl"))
            return events;
        for (const std::string& line : journalLines(home.read("uploads.jsonl"))) {
            // at + 9 skips the nine characters of "event":", and the event runs to the next quote.
            // For example, ..."event":"locked"... gives "locked".
            const auto at = line.find("\"event\":\"");
            if (line.find("\"kind\":\"station-event\"") != std::string::npos && at != std::string::npos)
                events.push_back(line.substr(at + 9, line.find('"', at + 9) - at - 9));
        }
        return events;
    }
};

// A locked profile hides the setup. Only Start or Stop, the serial entry, Reset counts and Unlock
// can be reached, by mouse or by Tab.
TEST_F(StationProfileWindowTest, ALockedProfileLeavesOnlyStartStopTheSerialEntryAndUnlock)
{
    makeUnits({{}, {}});
    // Serial numbers are required, with a lot of 10.
    writeProfile({1, 2}, "\"serials\": \"required\", \"lot\": 10");
    makeWindow();
    window->show();
    EXPECT_TRUE(window->locked());
    EXPECT_FALSE(window->findChild<QWidget*>("StationSetup")->isVisible());
    EXPECT_EQ(reachable(), (std::set<std::string>{"StartButton", "SerialEdit", "ResetCountsButton", "UnlockButton"}));
    // The keyboard's way round the window meets nothing else.
    std::set<std::string> tabbed;
    QWidget* w = window->findChild<QWidget*>("StartButton");
    // Follows the focus chain for 60 steps from Start, enough to pass every reachable control. The
    // set it meets must equal reachable().
    for (int i = 0; i < 60; ++i, w = w->nextInFocusChain()) {
        if (w->isVisibleTo(window.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->objectName().isEmpty())
            tabbed.insert(w->objectName().toStdString());
    }
    EXPECT_EQ(tabbed, reachable());
    // The firmware line shows the first 12 characters of the pinned SHA-256.
    EXPECT_NE(window->firmwareText().indexOf("SHA-256 " + QString::fromStdString(firmware::FileSha256(file)).left(12) +
                                           " pinned"),
              -1)
        << window->firmwareText().toStdString();

    window->startStation();
    ASSERT_TRUE(window->running());
    // While running, Stop takes the place of Start and the rest stays the same.
    EXPECT_EQ(reachable(), (std::set<std::string>{"StopButton", "SerialEdit", "ResetCountsButton", "UnlockButton"}));
    window->stopStation();
}

// A wrong passphrase locks further tries for 2 s; a try within the wait asks nothing. The right
// one after the wait unlocks, and both outcomes are logged.
TEST_F(StationProfileWindowTest, UnlockingTakesTheEngineersPassphraseAndSlowsWrongOnes)
{
    makeUnits({{}});
    writeProfile({1}, "\"serials\": \"none\"");
    makeWindow();
    passphrases = {"guess"};
    window->unlock();
    EXPECT_TRUE(window->locked());
    // The wait is said in the message, not in another question.
    EXPECT_EQ(window->messageText(), "Wrong passphrase: the next try in 2 s");
    // Asked again at once: no question, the wait is said.
    passphrases = {"engineer-pass"};
    window->unlock();
    // Still 1: the second unlock inside the wait asked nothing.
    EXPECT_EQ(passphrasesAsked, 1);
    EXPECT_TRUE(window->locked());
    // Past the 2 s wait, in virtual time.
    clock.now += 2.5;
    window->unlock();
    EXPECT_FALSE(window->locked());
    EXPECT_TRUE(window->findChild<QWidget*>("SetupButton")->isVisibleTo(window.get()));
    EXPECT_EQ(eventsLogged(), (std::vector<std::string>{"unlock refused", "unlocked"}));
    // The profile never holds the passphrase itself.
    EXPECT_EQ(home.read("line.json").find("engineer-pass"), std::string::npos);
}

// The engineer's setup is saved with its lock, the passphrase stored only as a hash. The next
// window opens locked on it.
TEST_F(StationProfileWindowTest, TheEngineerSavesAndLocksAProfile)
{
    makeUnits({{}});
    file = makeRecordFile("fw", 20);
    profilePath = home.file("new.json");
    setUpWith(file);
    EXPECT_FALSE(window->locked());
    window->findChild<QSpinBox*>("LotBox")->setValue(5);
    // SerialsBox index 2 is saved as SerialPolicy::Required.
    window->findChild<QComboBox*>("SerialsBox")->setCurrentIndex(2);
    // Two answers are queued for lockProfile's passphrase questions.
    passphrases = {"engineer-pass", "engineer-pass"};
    window->lockProfile();
    EXPECT_TRUE(window->locked());
    const StationProfile saved = readStationProfile(profilePath);
    EXPECT_EQ(saved.firmwareSha256, firmware::FileSha256(file));
    EXPECT_EQ(saved.lot, 5);
    EXPECT_EQ(saved.serials, SerialPolicy::Required);
    EXPECT_TRUE(passphraseMatches(saved.lock, "engineer-pass"));
    // Saving logs "setup changed" before "locked".
    EXPECT_EQ(eventsLogged(), (std::vector<std::string>{"setup changed", "locked"}));

    // Opened again, it is locked with the same setup.
    makeWindow();
    EXPECT_TRUE(window->locked());
    EXPECT_EQ(window->choices().file, file);
}

// Appending to the pinned file after the profile is written changes its hash, so Start prepares
// nothing.
TEST_F(StationProfileWindowTest, AChangedFirmwareFileStartsNothing)
{
    makeUnits({{}});
    writeProfile({1}, "\"lot\": 3");
    std::ofstream(file, std::ios::app) << "changed";
    makeWindow();
    window->startStation();
    // At most 20 ticks, since the refusal should come at once.
    for (int i = 0; i < 20 && window->running(); ++i)
        tickOnce();
    EXPECT_FALSE(window->running());
    EXPECT_NE(window->messageText().indexOf("is not the one the profile pins"), -1) << window->messageText().toStdString();
    // The message shows the first 12 characters of the file's new hash.
    EXPECT_NE(window->messageText().indexOf(QString::fromStdString(firmware::FileSha256(file)).left(12)), -1);
    // No unit was counted either way.
    EXPECT_EQ(window->shiftFigures().passed() + window->shiftFigures().failed(), 0);
}

// Each scanned number goes to a port waiting for one. Scanning a port's path first sends the next
// number there. A number already used is refused, and a port without a number never starts its
// unit.
TEST_F(StationProfileWindowTest, SerialScansGoToTheReadyPortsAndARequiredOneHoldsItsPort)
{
    makeUnits({{}, {}, {}});
    writeProfile({1, 2, 3}, "\"serials\": \"required\"");
    makeWindow();
    window->startStation();
    // 40 ticks bring every port to the point of asking for its number.
    ticks(40);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(stateOf(i), "scan a serial number") << i;
    auto* entry = window->findChild<QLineEdit*>("SerialEdit");
    auto scan = [&](const char* text) {
        entry->setText(text);
        QTest::keyClick(entry, Qt::Key_Return);
    };
    scan("SN-1");
    // With no port named, the first number goes to port 1.
    EXPECT_EQ(window->messageText().toStdString(), "Serial number SN-1 goes to port " + byIdOf(1));
    // A port's name first: the next number goes there.
    scan(byIdOf(3).c_str());
    scan("SN-3");
    EXPECT_EQ(window->messageText().toStdString(), "Serial number SN-3 goes to port " + byIdOf(3));
    // SN-1 again is refused, and the entry is cleared for the next scan.
    scan("SN-1");
    EXPECT_NE(window->messageText().indexOf("Serial number SN-1 refused"), -1);
    EXPECT_EQ(entry->text(), "");
    ASSERT_TRUE(tickUntil([this] { return tileSays(0, "PASSED") && tileSays(2, "PASSED"); }));
    // After the pass the tile no longer shows the unit's number.
    EXPECT_EQ(window->tile(0)->unitSerialText().toStdString(), "");
    // The port without a number never started its unit.
    EXPECT_EQ(stateOf(1), "scan a serial number");
    // Port 2's memory checksum is 0, so nothing was sent to that unit.
    EXPECT_EQ(bench.at(byIdOf(2)).current().unit().mainMemory().checksum(), 0);
    scan(byIdOf(2).c_str());
    scan("SN-2");
    EXPECT_EQ(window->tile(1)->unitSerialText().toStdString(), "S/N SN-2");
    ASSERT_TRUE(tickUntil(says(1, "PASSED")));
    const records::JournalUnits journal = records::readJournal(home.file("uploads.jsonl"));
    std::set<std::string> serials;
    for (const records::UnitRecord& unit : journal.units)
        serials.insert(unit.text("unit_serial"));
    // The journal has one record per serial, each from the port it was scanned for.
    EXPECT_EQ(serials, (std::set<std::string>{"SN-1", "SN-2", "SN-3"}));
    window->stopStation();
}

// Lot of one: a failed unit does not use it up, a passed one completes it. Each failure and the
// lot's end raise one alert.
TEST_F(StationProfileWindowTest, ALotRunsOutAndIsHeardOnceAsIsEachFailedUnit)
{
    sim::UnitConfig failing;
    failing.failAtRequest = 5;
    makeUnits({failing});
    // An unlocked profile with a lot of 1.
    writeProfile({1}, "\"lot\": 1", false);
    makeWindow();
    window->startStation();
    ASSERT_TRUE(tickUntil(says(0, "FAILED")));
    // After the fail, the lot still has its one unit left.
    EXPECT_EQ(window->lotText(), "1 of 1 left");
    // The failed unit is swapped for a good one.
    bench.at(byIdOf(1)).plugIn({}, 0, 1'000'000);
    ASSERT_TRUE(tickUntil([this] { return !window->running(); }));
    EXPECT_EQ(window->shiftFigures().passed(), 1);
    EXPECT_EQ(window->shiftFigures().failed(), 1);
    EXPECT_EQ(window->lotText(), "Lot of 1 complete");
    EXPECT_EQ(window->messageText(), "Lot of 1 complete: every port stops once its unit is done");
    // Exactly one UnitFailed and one LotComplete, in that order.
    EXPECT_EQ(alerts, (std::vector<StationAlert>{StationAlert::UnitFailed, StationAlert::LotComplete}));
}

// The locked station of eight ports, with its serial entry, lot and chart,
// on a small screen.
TEST_F(StationProfileWindowTest, EightLockedTilesFitSmallScreens)
{
    // Eight locked ports with required serials, a lot and the chart, on small screens; then
    // unlocked with the profile's setup row.
    makeUnits({{}, {}, {}, {}, {}, {}, {}, {}});
    writeProfile({1, 2, 3, 4, 5, 6, 7, 8}, "\"serials\": \"required\", \"lot\": 500");
    makeWindow();
    window->show();
    window->startStation();
    window->findChild<QLineEdit*>("SerialEdit")->setText("SN-0001");
    QTest::keyClick(window->findChild<QLineEdit*>("SerialEdit"), Qt::Key_Return);
    // A few ticks so the scanned number is taken up and the tiles are laid out.
    ticks(5);
    // The tiles made after the window was shown show with the posted events.
    QCoreApplication::sendPostedEvents();
    // No unit has passed yet, so all 500 remain.
    EXPECT_EQ(window->lotText(), "500 of 500 left");
    expectWholeOnSmallScreens();
    window->stopStation();
    // Unlocked, the setup with the profile's own row fits too.
    passphrases = {"engineer-pass"};
    window->unlock();
    // After unlocking, the setup opens with the profile's row (LotBox) visible.
    window->findChild<QPushButton*>("SetupButton")->click();
    ASSERT_TRUE(window->findChild<QWidget*>("LotBox")->isVisible());
    expectWholeOnSmallScreens();
}

// Shift counts carry over a stop and a new start, and go only when reset.
TEST_F(StationProfileWindowTest, TheShiftsCountsCarryOverStopAndStartUntilReset)
{
    makeUnits({{}});
    // With sound off, no alerts are raised.
    writeProfile({1}, "\"sound\": false", false);
    makeWindow();
    window->startStation();
    ASSERT_TRUE(tickUntil(says(0, "PASSED")));
    window->stopStation();
    // Eleven minutes later, the next unit in another run.
    clock.now += 11 * 60;
    // A fresh unit on port 1 for the second run.
    bench.at(byIdOf(1)).plugIn({}, 0);
    window->startStation();
    ASSERT_TRUE(tickUntil(says(0, "PASSED")));
    ticks(5);
    EXPECT_EQ(window->totalsText().toStdString().rfind("Passed 2   Failed 0   First-pass yield 100.0 %", 0), 0u)
        << window->totalsText().toStdString();
    // The tile's counts also carry over: 2 passes across the two runs.
    EXPECT_EQ(countsOf(0).rfind("Passed 2   Failed 0", 0), 0u) << countsOf(0);
    EXPECT_NE(window->shiftText().indexOf("Mean unit "), -1);
    const auto& bars = window->findChild<ShiftChart*>("ShiftChart")->shown();
    // Two bars of one pass each: the eleven minutes put the two units in separate bars.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].passed, 1);
    EXPECT_EQ(bars[1].passed, 1);
    EXPECT_TRUE(alerts.empty());

    // The reset is confirmed through `answer`, read by the question hook.
    answer = true;
    window->resetCounts();
    EXPECT_EQ(window->totalsText().toStdString().rfind("Passed 0   Failed 0", 0), 0u);
    EXPECT_EQ(countsOf(0).rfind("Passed 0   Failed 0", 0), 0u) << countsOf(0);
    // The reset is logged as "shift reset".
    EXPECT_EQ(eventsLogged(), std::vector<std::string>{"shift reset"});
    window->stopStation();
}

} // namespace
