#pragma once
// What an operator sees of one port of a station: where its unit stands, in
// a word, how far its transfer has come, and the port's counts. Made from
// the job's own events and the station's port state alone, so that every
// front end tells the same story.

#include "jobs/JobControls.h"
#include "jobs/TimeLeft.h"
#include "jobs/station/JobRunner.h"
#include "jobs/station/Station.h"

#include <functional>
#include <memory>
#include <string>

class UnitTile {
public:
    enum class State {
        NotStarted,
        WaitingForUnit,
        // Bytes come from the fixture, but no unit's answer: noise, a unit
        // in the wrong mode.
        SomethingAnswers,
        Erasing,
        Sending,
        Checking,
        Passed,
        Failed,
        WaitingForDevice,
        WaitingForSerial,
        HeldForLot,
        Stopped,
    };

    // now: seconds on a steady clock, for the time left; may be null.
    explicit UnitTile(std::function<double()> now = {});

    // A view for the station to give a new job of this port; the tile
    // outlives it.
    std::unique_ptr<JobRunner::View> watch();
    // At every tick: the port's state and the stage of its job's unit.
    void update(Station::PortState port, JobControls::UnitStage stage);
    // The station counted a unit of this port.
    void unitEnded(const StationRow& row, const StationCount& count);
    // The port's counts, as a shift reset leaves them.
    void setCounts(const StationCount& counted) { count = counted; }
    // What the port's job told the user went wrong, shown while the port
    // waits for its device or has stopped.
    void error(const std::string& text);
    // The port ended for good; reason is empty at the end of a run.
    void portStopped(const std::string& reason);

    State state() const { return shown; }
    // The state in the operator's words; a passed unit that needed records
    // sent again says how many.
    std::string words() const;
    // One line under the state: time left, the failure's reason, what the
    // port waits for.
    std::string detail() const;
    // Records sent of total while sending (total 0: not known).
    int sent() const { return recordsSent; }
    int total() const { return recordTotal; }
    bool hasBar() const { return shown == State::Sending || shown == State::Checking; }
    int passed() const { return count.passed; }
    int failed() const { return count.failed; }
    // "mm:ss" of the last unit's job; empty before the first.
    std::string lastTime() const;

    static const char* wordsOf(State state);

private:
    class Watch;
    void jobStarted();
    void progress(const JobProgress& progress);
    void strayBytes(const std::string& said);
    void jobFinished(const JobRunner::Outcome& outcome);
    State waitingWords() const;
    bool strayBytesLately() const;
    // What a unit that ended at stage with end is left with, where the
    // stage says more than the job's words.
    static std::string unitLeftWith(JobEnd end, JobControls::UnitStage stage);

    std::function<double()> now;
    State shown = State::NotStarted;
    // The job under way has met its unit.
    bool unitMet = false;
    bool progressSeen = false;
    int recordsSent = 0;
    int recordTotal = 0;
    TimeLeft pace;
    std::string timeLeft;
    // How the last job ended, as its own words, until the station counts it.
    std::string endMessage;
    // The last unit's result: Passed, Failed or NotStarted for none yet.
    State lastResult = State::NotStarted;
    std::string lastReason;
    int lastResends = 0;
    double lastSeconds = -1;
    // The stage of the job's unit at the last update, for why it ended.
    JobControls::UnitStage stage = JobControls::UnitStage::Idle;
    // Bytes that are no unit's answer, while the job waits for a unit.
    std::string strayText;
    bool strayThisJob = false;
    double strayAt = 0; // on the now clock, where there is one
    Station::PortState portState = Station::PortState::Idle;
    std::string stopReason;
    std::string lastError;
    StationCount count;
};
