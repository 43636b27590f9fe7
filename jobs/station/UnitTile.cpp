/*
 * Works out what one port's tile shows from two feeds. A Watch, made by watch() for each new job,
 * resets the tile's per-job state and forwards the job's progress, stray bytes and end. update(),
 * called at every tick with the port's state and its unit's stage, picks the shown State, and
 * unitEnded records the result the station counted. words() and detail() render the shown state
 * together with the last result, the stop reason and the last error. The optional clock times how
 * long the stray-bytes word stays and feeds the time-left estimate.
 */
#include "jobs/station/UnitTile.h"

#include "jobs/JobLog.h"

class UnitTile::Watch : public JobRunner::View {
public:
    // Constructing the view resets the per-job state, so watch() must be called once for each job,
    // before that job's events arrive.
    explicit Watch(UnitTile& tile) : tile(tile) { tile.jobStarted(); }
    void jobProgress(const JobProgress& progress) override { tile.progress(progress); }
    void jobStrayBytes(const std::string& said) override { tile.strayBytes(said); }
    void jobFinished(const JobRunner::Outcome& outcome) override { tile.jobFinished(outcome); }

private:
    UnitTile& tile;
};

UnitTile::UnitTile(std::function<double()> now) : now(std::move(now)) {}

std::unique_ptr<JobRunner::View> UnitTile::watch()
{
    return std::make_unique<Watch>(*this);
}

namespace {

// Stray bytes keep the tile's word this long after the last of them.
constexpr double StraySeconds = 2;

} // namespace

void UnitTile::jobStarted()
{
    strayThisJob = false;
    unitMet = false;
    progressSeen = false;
    recordsSent = 0;
    recordTotal = 0;
    pace.reset();
    timeLeft.clear();
    endMessage.clear();
}

void UnitTile::progress(const JobProgress& p)
{
    // A unit making progress clears any port error shown earlier.
    lastError.clear();
    unitMet = true;
    progressSeen = true;
    recordsSent = p.sent;
    recordTotal = p.total;
    // The time left needs a known total and a clock; without either it stays empty, and detail
    // shows no estimate.
    timeLeft = p.total > 0 && now ? pace.update(p.sent, p.total, now(), p.secondsAfter) : std::string();
}

void UnitTile::strayBytes(const std::string& said)
{
    strayText = said;
    strayThisJob = true;
    if (now)
        strayAt = now();
}

bool UnitTile::strayBytesLately() const
{
    // With no clock, stray bytes keep their word for the rest of the job; with a clock, for two
    // seconds after the last of them.
    return strayThisJob && (!now || now() - strayAt < StraySeconds);
}

std::string UnitTile::unitLeftWith(JobEnd end, JobControls::UnitStage at)
{
    // Only a lost port or an interruption gets stage-specific words, and only at the Writing or
    // Written stage; every other case returns empty, so the job's own message stands.
    const char* what = end == JobEnd::PortLost      ? "port lost"
                       : end == JobEnd::Interrupted ? "interrupted"
                                                    : nullptr;
    if (!what)
        return {};
    if (at == JobControls::UnitStage::Writing)
        return std::string(what) + " during the transfer: this unit has no working firmware";
    if (at == JobControls::UnitStage::Written)
        return std::string(what) + " after the firmware was written: its checksum was not checked";
    return {};
}

void UnitTile::jobFinished(const JobRunner::Outcome& outcome)
{
    endMessage = outcome.message;
    // stage is the one seen at the last update while the port was running, so it tells where the
    // unit was when the job ended.
    if (const std::string left = unitLeftWith(outcome.end, stage); !left.empty())
        endMessage = left;
    // Why the port waits for its device, whether a unit was there or not.
    if ((outcome.end == JobEnd::PortError || outcome.end == JobEnd::PortLost) && !outcome.message.empty())
        lastError = OneLine(outcome.message);
}

namespace {

std::string resendsText(int resends)
{
    // "1 resend"; any other count, 0 included, takes "resends".
    return std::to_string(resends) + (resends == 1 ? " resend" : " resends");
}
}

void UnitTile::unitEnded(const StationRow& row, const StationCount& counted)
{
    count = counted;
    lastSeconds = row.seconds;
    lastResult = unitPassed(row.end) ? State::Passed : State::Failed;
    // A failure's reason is the job's own end message when there was one, else the generic text
    // for its end; a pass keeps no reason.
    lastReason = lastResult == State::Failed ? OneLine(endMessage.empty() ? JobEndText(row.end) : endMessage) : "";
    lastResends = row.resends;
    // The unit is done; the next job has not met its own yet.
    unitMet = false;
    progressSeen = false;
    shown = lastResult;
}

void UnitTile::error(const std::string& text)
{
    lastError = OneLine(text);
}

void UnitTile::portStopped(const std::string& reason)
{
    stopReason = OneLine(reason);
    shown = State::Stopped;
}

void UnitTile::update(Station::PortState port, JobControls::UnitStage unitStage)
{
    portState = port;
    // The stage is stored only while the port is running, so the last stage seen is still there
    // for jobFinished after the port leaves Running.
    if (port == Station::PortState::Running)
        stage = unitStage;
    // A unit's fate stays in sight until the next unit answers on the port,
    // whatever the port does meanwhile: Stop changes no finished result.
    const bool fateShown = lastResult != State::NotStarted && !unitMet;
    switch (port) {
    // Idle clears the tile, a finished result included.
    case Station::PortState::Idle: shown = State::NotStarted; return;
    case Station::PortState::WaitingForDevice:
        shown = fateShown ? lastResult : State::WaitingForDevice;
        return;
    case Station::PortState::WaitingForSerial:
        shown = fateShown ? lastResult : State::WaitingForSerial;
        return;
    case Station::PortState::HeldForLot: shown = fateShown ? lastResult : State::HeldForLot; return;
    case Station::PortState::Stopped: shown = fateShown ? lastResult : State::Stopped; return;
    case Station::PortState::Running: break;
    }
    // Writing or Written means a unit is on the line, even before any progress event.
    if (unitStage == JobControls::UnitStage::Writing || unitStage == JobControls::UnitStage::Written)
        unitMet = true;
    if (!unitMet) {
        shown = waitingWords();
        return;
    }
    // All records sent counts as checking, so 120 of 120 shows Checking while the stage still says
    // Writing.
    if (unitStage == JobControls::UnitStage::Written || (recordTotal > 0 && recordsSent >= recordTotal))
        shown = State::Checking;
    else if (progressSeen)
        shown = State::Sending;
    else if (unitStage == JobControls::UnitStage::Writing)
        shown = State::Erasing;
    else
        shown = waitingWords();
}

UnitTile::State UnitTile::waitingWords() const
{
    // A failed unit stays red; anything else gives way to what the fixture
    // does now.
    if (lastResult == State::Failed)
        return State::Failed;
    if (strayBytesLately())
        return State::SomethingAnswers;
    // A passed unit keeps PASSED; with no result yet, the tile waits for a unit.
    return lastResult == State::NotStarted ? State::WaitingForUnit : lastResult;
}

const char* UnitTile::wordsOf(State state)
{
    switch (state) {
    case State::NotStarted: return "not started";
    case State::WaitingForUnit: return "waiting for a unit";
    case State::SomethingAnswers: return "something answers, but not as a unit";
    case State::Erasing: return "erasing";
    case State::Sending: return "sending";
    case State::Checking: return "checking";
    case State::Passed: return "PASSED";
    case State::Failed: return "FAILED";
    case State::WaitingForDevice: return "waiting for the device";
    case State::WaitingForSerial: return "scan a serial number";
    case State::HeldForLot: return "lot nearly done";
    case State::Stopped: return "stopped";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string UnitTile::words() const
{
    // For example "PASSED, 2 resends"; no other state mentions resends.
    if (shown == State::Passed && lastResends > 0)
        return std::string(wordsOf(shown)) + ", " + resendsText(lastResends);
    return wordsOf(shown);
}

std::string UnitTile::detail() const
{
    // What the port does besides, in few words: the unit's reason comes
    // first and must stay readable.
    std::string portNow;
    if (portState == Station::PortState::Stopped)
        portNow = stopReason.empty() ? "port stopped" : stopReason;
    else if (portState == Station::PortState::WaitingForDevice)
        portNow = "waiting for the device";
    else if (portState == Station::PortState::WaitingForSerial)
        portNow = "the next unit waits for its serial number";
    else if (portState == Station::PortState::HeldForLot)
        portNow = "the lot's last units are in work elsewhere";
    switch (shown) {
    case State::Sending:
        // With total 0 this gives "37 sent"; otherwise "37 of 120", with the estimate appended
        // when one is known.
        if (recordTotal <= 0)
            return std::to_string(recordsSent) + " sent";
        return std::to_string(recordsSent) + " of " + std::to_string(recordTotal) +
               (timeLeft.empty() ? std::string() : ", " + timeLeft);
    case State::Passed: return portNow.empty() ? "Waiting for the next unit" : portNow;
    // For example, the failure's reason followed by "; waiting for the device".
    case State::Failed: return portNow.empty() ? lastReason : lastReason + "; " + portNow;
    case State::SomethingAnswers: {
        // The words above say the first half already.
        const std::string said = "Something answers, but ";
        // Text that begins "Something answers, but X" gives just "X"; other text is shown whole.
        return strayText.rfind(said, 0) == 0 ? strayText.substr(said.size()) : strayText;
    }
    case State::Stopped:
        if (!stopReason.empty())
            return stopReason;
        // Without a stop reason, the last port error is shown, which may be empty.
        return lastError;
    case State::WaitingForDevice: return lastError;
    case State::WaitingForSerial:
    case State::HeldForLot: return portNow;
    default: return "";
    }
}

std::string UnitTile::lastTime() const
{
    // lastSeconds starts at -1, so no time shows before the first counted unit.
    return lastSeconds < 0 ? std::string() : minutesAndSeconds(lastSeconds);
}
