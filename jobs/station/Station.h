#pragma once
// Several units at once: the file is prepared once, then every port runs its
// own job object, ticked together; a unit that fails ends its own job only.
// Unit after unit (continuous): a port starts its next job when one ends,
// waits for its device when it went away, and stops only when told.

#include "jobs/Clock.h"
#include "jobs/JobControls.h"
#include "jobs/UserInterface.h"
#include "jobs/check/UnitCheck.h"
#include "jobs/station/JobRunner.h"
#include "jobs/station/PortJob.h"
#include "jobs/station/StationPorts.h"
#include "jobs/station/StationProfile.h"
#include "jobs/station/StationReport.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the operator should hear of.
enum class StationAlert {
    UnitFailed,
    LotComplete,
};

// What the window or the command line makes of a station.
class StationFrontEnd {
public:
    virtual ~StationFrontEnd() = default;
    // Where the jobs of port (null: the preparation of the file) tell the
    // user what went wrong; lives as long as the job.
    virtual std::unique_ptr<UserInterface> makeUi(const StationPort* port, const std::string& file) = 0;
    // Watches a job of port (null: the preparation), on form (null for a
    // check): told of its events before the station acts on them. Null:
    // nobody watches.
    virtual std::unique_ptr<JobRunner::View> watchJob(const StationPort* port, const JobControls* form) = 0;
    // Once, when the first unit waits for its jumpers; ready is called when
    // the user is ready.
    virtual void askToProceed(std::function<void()> ready) { ready(); }
    // A port waits for its device to come back.
    virtual void portWaiting(std::size_t /*port*/) {}
    // A port's next unit waits for its serial number.
    virtual void portWaitingForSerial(std::size_t /*port*/) {}
    // A port's device is not there, and has not been in this run: a typing
    // error, or a cable not plugged in. The port waits for it.
    virtual void portAbsent(std::size_t /*port*/) {}
    // A port has ended for good, with the reason where it is not the end of
    // the run.
    virtual void portStopped(std::size_t /*port*/, const std::string& /*reason*/) {}
    // A unit's job has ended: its row, and the counts so far.
    virtual void unitEnded(std::size_t /*port*/, const StationRow& /*row*/) {}
    // A failed unit, a lot complete: a sound where the front end has one.
    virtual void alert(StationAlert /*what*/) {}
    // Something of the whole run the user should hear of: the summary that
    // could not be logged.
    virtual void notice(const std::string& /*text*/) {}
    // The run has ended, with its exit status.
    virtual void stationEnded(int /*status*/) {}
};

class Station {
public:
    struct Settings {
        JobRunner::Settings job;
        // Unit after unit on every port until stopped.
        bool continuous = false;
        // Whether a device is there. Null: the file system is asked.
        std::function<bool(const std::string& device)> devicePresent;
        // The summary's times; may be null.
        Clock* clock = nullptr;
        // Every port checks what its unit holds instead of running the job:
        // makes the check. The job's file, when there is one, is prepared
        // for its checksum.
        std::function<std::unique_ptr<UnitCheck>(const UnitCheck::Settings&)> makeCheck;
        // The summary of a continuous run, and each check, are appended
        // here (none when empty).
        std::string logPath;
        std::string version;
        // Passed units after which every port stops; 0: no lot.
        int lot = 0;
        // The SHA-256 the job's file must still have before each unit;
        // empty: not pinned.
        std::string pinnedSha256;
        SerialPolicy serials = SerialPolicy::None;
        // A serial number with a passed unit on record may be given again.
        bool rework = false;
        // Whether the journal has a passed unit of this serial number. Null:
        // only this run's units count.
        std::function<bool(const std::string& serial)> serialOnRecord;
    };
    // What became of a scanned or typed line.
    struct Scan {
        bool taken = false;
        std::string message; // for the operator
    };
    // A job object for the device (empty for the preparation), reporting
    // through ui; activated, with its log set.
    using FormMaker = std::function<std::unique_ptr<JobControls>(UserInterface& ui, const std::string& device)>;

    enum class PortState {
        Idle,             // not started yet
        Running,          // a job runs: waiting for a unit, or with one
        WaitingForDevice, // the device went away
        WaitingForSerial, // its next unit needs a serial number first
        HeldForLot,       // the units still to make are in work elsewhere
        Stopped,          // no more jobs here
    };

    Station(Settings settings, std::vector<StationPort> ports, FormMaker makeForm, StationFrontEnd& frontEnd,
            std::function<void(int status)> done);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    void start();
    // One tick (SequencerTick) of every job still running.
    void tick();
    // No next unit: ports between units end now; a port with a unit ends
    // when its unit is done.
    void stop();
    // As stop, and the jobs with a unit are interrupted too.
    void interrupt();
    bool finished() const { return status.has_value(); }
    std::optional<int> exitStatus() const { return status; }

    // Ports whose job is writing or checking a unit: stopping them now may
    // leave it half written.
    int unitsInWork() const;

    std::size_t size() const { return ports.size(); }
    const StationPort& port(std::size_t i) const;
    PortState portState(std::size_t i) const;
    // The job object of the port's current or last job; null before its
    // first.
    JobControls* form(std::size_t i);
    const std::vector<StationRow>& rows() const { return endRows; }
    // The counts so far.
    const StationSummary& summary() const { return counts; }
    // The file every port uploads (the prepared upload record file).
    const std::string& uploadFile() const { return portFile; }

    // A scanned or typed line: the name of a port, whose next serial number
    // follows, or a serial number for the port named just before, else for
    // the first port, in port order, ready for a unit and without one.
    Scan scan(const std::string& line);
    // No more serial numbers will come: where one is required, ports end as
    // each has no unit left to make with one.
    void serialsEnded();
    // The serial number the port's current or next unit gets; empty: none.
    const std::string& portSerial(std::size_t i) const;
    // Passed units still to make; 0 without a lot.
    int lotLeft() const;

private:
    struct Port;
    void preparationEnded(int status);
    void startPorts();
    void startJob(Port& port);
    void proceedWhenReady(std::function<void()> proceed);
    void jobEnded(Port& port);
    void endPort(Port& port, const std::string& reason);
    bool present(const std::string& device) const;
    bool unitAtWork(const Port& port) const;
    // Units in work on ports other than port (null: on all).
    int unitsInWorkBesides(const Port* port) const;
    // Why the job's file is not the pinned one (or cannot be read); empty
    // when it is, or nothing is pinned.
    std::string pinnedFault() const;
    // No room left in the lot for another unit to begin.
    bool lotFull() const;
    void holdForLot();
    void completeLot();
    // Why the serial number may not be given now; empty: it may.
    std::string serialRefused(const std::string& serial) const;
    void takeSerial(Port& port, const std::string& serial);
    bool readyForSerial(const Port& port) const;
    void endIfDone();
    void end(int exitStatus);
    double seconds() const;

    Settings settings;
    FormMaker makeForm;
    StationFrontEnd& frontEnd;
    std::function<void(int)> done;
    std::string portFile;
    // What a check compares the unit with.
    UnitCheck::Settings checkFile;
    bool stopping = false;
    bool asked = false;
    bool ready = false;
    std::vector<std::function<void()>> waiting;
    double startSeconds = 0;
    std::vector<StationRow> endRows;
    std::vector<int> statuses;
    StationSummary counts;
    std::optional<int> status;
    // Serial numbers of the units that passed in this run.
    std::set<std::string> passedSerials;
    bool noMoreSerials = false;
    // The port a scanned port name chose for the next serial number.
    std::optional<std::size_t> serialTarget;

    // Members go in reverse order: every job before its form, every form
    // before the interface it reports to.
    std::unique_ptr<UserInterface> preparationUi;
    std::unique_ptr<JobControls> preparationForm;
    std::unique_ptr<JobView> preparationView;
    std::unique_ptr<JobRunner> preparation;
    std::vector<std::unique_ptr<Port>> ports;
};
