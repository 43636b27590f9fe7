#include "jobs/station/UnitTile.h"

#include "jobs/JobLog.h"

class UnitTile::Watch : public JobRunner::View {
public:
    explicit Watch(UnitTile& tile) : tile(tile) { tile.jobStarted(); }
    void jobProgress(const JobProgress& progress) override { tile.progress(progress); }
    void jobFinished(const JobRunner::Outcome& outcome) override { tile.jobFinished(outcome); }

private:
    UnitTile& tile;
};

UnitTile::UnitTile(std::function<double()> now) : now(std::move(now)) {}

std::unique_ptr<JobRunner::View> UnitTile::watch()
{
    return std::make_unique<Watch>(*this);
}

void UnitTile::jobStarted()
{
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
    lastError.clear();
    unitMet = true;
    progressSeen = true;
    recordsSent = p.sent;
    recordTotal = p.total;
    timeLeft = p.total > 0 && now ? pace.update(p.sent, p.total, now(), p.secondsAfter) : std::string();
}

void UnitTile::jobFinished(const JobRunner::Outcome& outcome)
{
    endMessage = outcome.message;
    // Why the port waits for its device, whether a unit was there or not.
    if ((outcome.end == JobEnd::PortError || outcome.end == JobEnd::PortLost) && !outcome.message.empty())
        lastError = OneLine(outcome.message);
}

std::string UnitTile::lastResultText() const
{
    if (lastResult == State::Failed)
        return "Last unit FAILED: " + lastReason;
    return lastResult == State::Passed ? "Last unit PASSED" : "";
}

void UnitTile::unitEnded(const StationRow& row, const StationCount& counted)
{
    count = counted;
    lastSeconds = row.seconds;
    lastResult = unitPassed(row.end) ? State::Passed : State::Failed;
    lastReason = lastResult == State::Failed ? OneLine(endMessage.empty() ? JobEndText(row.end) : endMessage) : "";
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

void UnitTile::update(Station::PortState port, JobControls::UnitStage stage)
{
    switch (port) {
    case Station::PortState::Idle: shown = State::NotStarted; return;
    case Station::PortState::WaitingForDevice: shown = State::WaitingForDevice; return;
    case Station::PortState::Stopped: shown = State::Stopped; return;
    case Station::PortState::Running: break;
    }
    if (stage == JobControls::UnitStage::Writing || stage == JobControls::UnitStage::Written)
        unitMet = true;
    if (!unitMet) {
        // The last unit's result stays until the next unit answers.
        shown = lastResult == State::NotStarted ? State::WaitingForUnit : lastResult;
        return;
    }
    if (stage == JobControls::UnitStage::Written || (recordTotal > 0 && recordsSent >= recordTotal))
        shown = State::Checking;
    else if (progressSeen)
        shown = State::Sending;
    else if (stage == JobControls::UnitStage::Writing)
        shown = State::Erasing;
    else
        shown = lastResult == State::NotStarted ? State::WaitingForUnit : lastResult;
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
    case State::Stopped: return "stopped";
    }
    return "";
}

std::string UnitTile::words() const
{
    return wordsOf(shown);
}

std::string UnitTile::detail() const
{
    switch (shown) {
    case State::Sending:
        if (recordTotal <= 0)
            return std::to_string(recordsSent) + " sent";
        return std::to_string(recordsSent) + " of " + std::to_string(recordTotal) +
               (timeLeft.empty() ? std::string() : ", " + timeLeft);
    case State::Passed: return "Waiting for the next unit";
    case State::Failed: return lastReason;
    case State::Stopped:
        if (!stopReason.empty())
            return stopReason;
        if (lastResult != State::NotStarted)
            return lastResultText();
        return lastError;
    case State::WaitingForDevice:
        if (!lastError.empty())
            return lastError;
        return lastResultText();
    default: return "";
    }
}

std::string UnitTile::lastTime() const
{
    return lastSeconds < 0 ? std::string() : minutesAndSeconds(lastSeconds);
}
