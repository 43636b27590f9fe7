#pragma once
// The job log of one job: the job writes a unit's lines through it and hears
// back whether they were written; as an observer it learns when the unit
// answered.

#include "jobs/Clock.h"
#include "jobs/JobEvents.h"
#include "jobs/JobLog.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class JobLogObserver : public JobObserver {
public:
    // describe fills in what the job was (kind, port, file, figures).
    JobLogObserver(Clock& clock, std::function<void(JobLogEntry&)> describe);

    // Lines go to path (none when empty), each with version.
    void setPath(const std::string& path, const std::string& version);
    const std::string& path() const { return logPath; }

    // A job with a unit starts: its line begins here.
    void begin();
    // The unit is met from here on: the start and duration count from now.
    void restartClock();
    // The job ended at this moment, though it is told later (after a box).
    void markEnd();
    // A job given up before the unit was met leaves no line.
    void cancel()
    {
        running = false;
        phase.reset();
    }
    // Waiting for the next unit is not a unit's job: a line begins at the
    // unit's answer instead.
    void setWaitForUnit(bool on) { waitForUnit = on; }

    // The unit is about to be changed: its started line goes to the log
    // first. Returns why it could not be written (empty: written, or no log).
    [[nodiscard]] std::string recordStart();
    // The unit that answered is not to be touched: no record of it, as
    // when its record could not be begun.
    void declineUnit();
    // The job's end line, at most once per unit. Returns why it could not
    // be written (empty: written, or nothing to write).
    [[nodiscard]] std::string recordEnd(const JobResult& result);
    // The id of the unit's record; empty while no line is begun.
    const std::string& recordId() const { return id; }
    // The last unit's started line could not be written.
    bool startRefused() const { return refused; }

    void jobUnitAnswered() override;
    // The unit's time from here on counts to phase, until the next one.
    void jobPhase(JobPhase phase) override;
    // The job has written its end line before telling anyone.
    void jobEnded(const JobResult&) override {}

private:
    struct LoggedTime {
        std::string iso;
        double seconds = 0;
    };

    Clock& clock;
    std::function<void(JobLogEntry&)> describe;
    std::string logPath;
    std::string version;
    bool running = false;
    std::string id;
    bool startRecorded = false;
    bool refused = false;
    bool waitForUnit = false;
    std::string start;
    double startSeconds = 0;
    std::optional<LoggedTime> end;
    // The phases of the unit's line so far, the one under way not yet in.
    std::vector<std::pair<std::string, double>> phases;
    std::optional<JobPhase> phase;
    double phaseSince = 0;

    void startLine();
    // The phases with the one under way counted up to now (seconds of day).
    std::vector<std::pair<std::string, double>> phasesUntil(double now) const;
    // What both of a unit's lines say: the job as described, id, start, version.
    JobLogEntry unitEntry() const;
    std::string append(const JobLogEntry& entry);
};
