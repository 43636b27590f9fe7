#include "jobs/JobLogObserver.h"

#include "firmware/FileHandle.h"

JobLogObserver::JobLogObserver(Clock& clock, std::function<void(JobLogEntry&)> describe,
                               std::function<void(const std::string&)> failed)
    : clock(clock), describe(std::move(describe)), failed(std::move(failed))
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
    running = true;
    restartClock();
}

void JobLogObserver::jobUnitAnswered()
{
    if (!waitForUnit || running)
        return;
    running = true;
    restartClock();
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

void JobLogObserver::jobEnded(const JobResult& result)
{
    if (!running)
        return;
    if (!logPath.empty()) {
        markEnd();
        JobLogEntry entry;
        entry.start = start;
        entry.end = end->iso;
        describe(entry);
        entry.result = result.kind;
        entry.message = result.message; // JobLogLine puts it on one line
        double seconds = end->seconds - startSeconds;
        entry.durationSeconds = seconds < 0 ? seconds + 86400 : seconds; // past midnight
        entry.version = version;
        try {
            firmware::AppendWhole(logPath, JobLogLine(entry));
        } catch (const std::exception& e) {
            failed(e.what());
        }
    }
    running = false;
    end.reset();
}
