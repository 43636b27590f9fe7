/*
 * Keeps one unit's log record from its start to its end line. A record begins with begin(), or,
 * while waitForUnit is set, with the first jobUnitAnswered(), and gets a new id and a restarted
 * clock. jobPhase sums seconds per phase name. recordStart writes the started line once, and
 * recordEnd writes the end line and resets for the next unit. The describe callback fills the
 * entry's other fields.
 */
#include "jobs/JobLogObserver.h"

#include "firmware/FileHandle.h"
#include "jobs/RecordId.h"

#include <algorithm>

JobLogObserver::JobLogObserver(Clock& clock, std::function<void(JobLogEntry&)> describe)
    : clock(clock), describe(std::move(describe))
{
}

void JobLogObserver::setPath(const std::string& path, const std::string& programVersion)
{
    logPath = path;
    version = programVersion;
}

void JobLogObserver::begin()
{
    if (running || waitForUnit)
        return;
    startLine();
}

void JobLogObserver::jobUnitAnswered()
{
    if (!waitForUnit || running)
        return;
    startLine();
}

void JobLogObserver::startLine()
{
    running = true;
    id = NewRecordId();
    startRecorded = false;
    refused = false;
    restartClock();
}

void JobLogObserver::jobPhase(JobPhase next)
{
    const double now = clock.timeOfDay();
    // Closes the open phase at now; on the first call no phase is open, so the list stays as it
    // is.
    phases = phasesUntil(now);
    phase = next;
    phaseSince = now;
}

std::vector<std::pair<std::string, double>> JobLogObserver::phasesUntil(double now) const
{
    std::vector<std::pair<std::string, double>> counted = phases;
    if (!phase)
        return counted;
    double seconds = now - phaseSince;
    // Example: a phase opened at 86390 and read at 5 gives -86385, and adding 86400 gives 15
    // seconds.
    if (seconds < 0)
        seconds += 86400; // past midnight
    const std::string name = JobPhaseName(*phase);
    auto found = std::find_if(counted.begin(), counted.end(), [&](const auto& p) { return p.first == name; });
    // A phase entered again adds to its earlier total, so each name appears once.
    if (found == counted.end())
        counted.emplace_back(name, seconds);
    else
        found->second += seconds;
    return counted;
}

JobLogEntry JobLogObserver::unitEntry() const
{
    JobLogEntry entry;
    describe(entry);
    // Fields set after describe override whatever it wrote there.
    entry.phases = phasesUntil(end ? end->seconds : clock.timeOfDay());
    entry.id = id;
    entry.start = start;
    entry.programVersion = version;
    return entry;
}

std::string JobLogObserver::append(const JobLogEntry& entry)
{
    try {
        firmware::AppendWhole(logPath, JobLogLine(entry));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::string JobLogObserver::recordStart()
{
    if (!running || startRecorded || logPath.empty())
        return {};
    JobLogEntry entry = unitEntry();
    entry.started = true;
    std::string failure = append(entry);
    startRecorded = failure.empty();
    // An untouched unit has nothing to record, and the log would refuse it.
    if (!startRecorded) {
        refused = true;
        // The unit stops running here, so recordEnd writes no end line for it.
        running = false;
    }
    return failure;
}

void JobLogObserver::declineUnit()
{
    // Once its started line is written, a unit can no longer be declined.
    if (startRecorded)
        return;
    refused = true;
    running = false;
}

void JobLogObserver::restartClock()
{
    start = clock.isoTimestamp();
    startSeconds = clock.timeOfDay();
    end.reset();
    // The unit's time starts now, in the phase the job is in.
    phases.clear();
    phaseSince = startSeconds;
}

void JobLogObserver::markEnd()
{
    // Only the first mark counts, so an early mark fixes both the end time and the phases'
    // seconds.
    if (running && !end)
        end = LoggedTime{clock.isoTimestamp(), clock.timeOfDay()};
}

std::string JobLogObserver::recordEnd(const JobResult& result)
{
    if (!running) {
        phase.reset(); // the next job starts in none
        return {};
    }
    std::string failure;
    if (!logPath.empty()) {
        markEnd();
        JobLogEntry entry = unitEntry();
        entry.end = end->iso;
        entry.result = result.kind;
        entry.message = result.message; // JobLogLine puts it on one line
        double seconds = end->seconds - startSeconds;
        entry.durationSeconds = seconds < 0 ? seconds + 86400 : seconds; // past midnight
        failure = append(entry);
    }
    // These resets happen with or without a log path, so the next unit starts with no phase and no
    // record.
    running = false;
    end.reset();
    phases.clear();
    phase.reset();
    return failure;
}
