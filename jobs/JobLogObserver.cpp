#include "jobs/JobLogObserver.h"

#include "firmware/FileHandle.h"
#include "jobs/RecordId.h"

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

JobLogEntry JobLogObserver::unitEntry() const
{
    JobLogEntry entry;
    describe(entry);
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
        running = false;
    }
    return failure;
}

void JobLogObserver::restartClock()
{
    start = clock.isoTimestamp();
    startSeconds = clock.timeOfDay();
    end.reset();
}

void JobLogObserver::markEnd()
{
    if (running && !end)
        end = LoggedTime{clock.isoTimestamp(), clock.timeOfDay()};
}

std::string JobLogObserver::recordEnd(const JobResult& result)
{
    if (!running)
        return {};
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
    running = false;
    end.reset();
    return failure;
}
