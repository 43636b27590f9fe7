#pragma once
// Asks a running unit which firmware it holds: its software version and
// memory checksum, by the upload's closing queries, and compares the
// checksum with a prepared file's. One object per check; the sequencer's
// tick drives it.

#include "jobs/Clock.h"
#include "jobs/JobEvents.h"
#include "jobs/JobLogObserver.h"
#include "jobs/JobObservers.h"
#include "jobs/link/UnitLink.h"
#include "jobs/query/UnitQuery.h"
#include "capture/CaptureFile.h"
#include "serial/TSerial.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UnitCheck {
public:
    struct Settings {
        std::string port; // a port number 1 to 9 or a device path
        // The prepared file's trailer; empty: the unit's answers only.
        std::string fileChecksum;
        std::string file; // for the log
        std::string fileSha256;
        int records = 0;
        // What the file's conversion warned of, and whether it was forced.
        std::vector<std::string> warnings;
        bool forced = false;
        // Every check appends a line here (none when empty).
        std::string logPath;
        std::string version;
        // The station is the host's name unless given.
        UnitRecordTags tags;
    };

    UnitCheck(Clock& clock, std::unique_ptr<serial::SerialBackend> backend, TSerial::DeviceResolver ports,
              Settings settings);
    ~UnitCheck();
    UnitCheck(const UnitCheck&) = delete;
    UnitCheck& operator=(const UnitCheck&) = delete;

    [[nodiscard]] JobObservers::Subscription subscribe(JobObserver& observer) { return observers.subscribe(observer); }

    void start();
    // One tick of SequencerTick.
    void tick();
    // Ends a running check from outside; the port is closed.
    void interrupt();

    bool running() const { return state != State::Idle && state != State::Ended; }
    bool ended() const { return state == State::Ended; }
    // What the unit answered; empty until it has.
    const std::string& softwareVersion() const { return query ? query->version() : nothing; }
    const std::string& unitChecksum() const { return query ? query->checksum() : nothing; }
    const TSerial& port() const { return serial; }

private:
    enum class State { Idle, Opening, Asking, Ended };

    void readReceived(TSerial& sender);
    void portOpened();
    void ask();
    void compare();
    void say(TextRole role, const std::string& text);
    void finish(JobEnd kind, const std::string& message);
    void describeLogged(JobLogEntry& entry) const;

    Settings settings;
    // Before the port, whose error reports go to them.
    JobObservers observers;
    // Hears the end first, so that the line is written before anyone acts
    // on it.
    JobLogObserver log;
    JobObservers::Subscription logSubscription;
    TSerial serial;
    // Never switched on: the check's exchange is not captured.
    CaptureFile capture;
    UnitLink link;
    State state = State::Idle;
    int openTicks = 0;
    std::optional<UnitQuery> query;
    const std::string nothing;
};
