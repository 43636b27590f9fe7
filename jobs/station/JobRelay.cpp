/*
 * Hands a job's events on to its view until the job has ended, and records how it ended. jobEnded
 * keeps the job's own end and message; finish then sets the status and seconds once, tells the
 * view jobFinished and calls done. Any later event or finish is dropped.
 */
#include "jobs/station/JobRelay.h"

int jobExitStatus(JobEnd end)
{
    // For example PortLost gives 1 and FileError 2.
    switch (end) {
    case JobEnd::Verified:
    case JobEnd::Current:
    case JobEnd::Done: return 0;
    case JobEnd::UnitFailure:
    case JobEnd::TimedOut:
    case JobEnd::PortLost:
    case JobEnd::ProgramError: return 1;
    case JobEnd::PortError:
    case JobEnd::FileError: return 2;
    case JobEnd::Interrupted: return 130;
    }
    // Reached only for a value outside the named ends, and counted as a failure.
    return 1;
}

JobRelay::JobRelay(JobView* view, std::function<double()> seconds, std::function<void(int)> done)
    : view(view), seconds(std::move(seconds)), done(std::move(done))
{
}

void JobRelay::startClock()
{
    startSeconds = now();
}

void JobRelay::jobWaiting(JobPrompt prompt)
{
    if (!ended && view)
        view->jobWaiting(prompt);
}

void JobRelay::jobProgress(const JobProgress& progress)
{
    if (!ended && view)
        view->jobProgress(progress);
}

void JobRelay::jobNotice(const std::string& text)
{
    if (!ended && view)
        view->jobNotice(text);
}

void JobRelay::jobText(const JobText& text)
{
    if (!ended && view)
        view->jobText(text);
}

void JobRelay::jobUnitAnswered()
{
    if (ended)
        return;
    // Only the first answer is kept, so a later one does not move the time.
    if (!answeredAt)
        answeredAt = now();
    if (view)
        view->jobUnitAnswered();
}

void JobRelay::jobStrayBytes(const std::string& said)
{
    if (!ended && view)
        view->jobStrayBytes(said);
}

void JobRelay::jobEnded(const JobResult& result)
{
    if (ended)
        return;
    // Filled before finish, so toldByJob keeps finish from replacing the end with one taken from
    // the status.
    ending.end = result.kind;
    ending.message = result.message;
    ending.toldByJob = true;
    if (view)
        view->jobEnded(result);
    finish(jobExitStatus(result.kind));
}

void JobRelay::finish(int status)
{
    if (ended)
        return;
    // Set first, so that any events the view or done cause from here are dropped.
    ended = true;
    ending.status = status;
    // An end from outside: 130 becomes Interrupted, 2 becomes FileError, and any other status
    // Done, so finish(1) gives Done.
    if (!ending.toldByJob)
        ending.end = status == 130 ? JobEnd::Interrupted : status == 2 ? JobEnd::FileError : JobEnd::Done;
    ending.seconds = now() - startSeconds;
    if (view)
        view->jobFinished(ending);
    if (done)
        done(status);
}
