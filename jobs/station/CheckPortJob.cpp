#include "jobs/station/CheckPortJob.h"

CheckPortJob::CheckPortJob(std::unique_ptr<UnitCheck> unitCheck, JobRunner::View* view,
                           std::function<double()> seconds, std::function<void(int)> done)
    : check(std::move(unitCheck)), view(view), seconds(std::move(seconds)), done(std::move(done)),
      subscription(check->subscribe(*this))
{
}

CheckPortJob::~CheckPortJob()
{
    subscription = {};
    check.reset();
}

void CheckPortJob::start()
{
    startSeconds = seconds ? seconds() : 0;
    check->start();
}

void CheckPortJob::tick()
{
    if (!ended)
        check->tick();
}

void CheckPortJob::interrupt()
{
    if (ended)
        return;
    if (check->running())
        check->interrupt();
    // A check that had not started has nothing to end.
    finish(130);
}

void CheckPortJob::fillRow(StationRow& row) const
{
    row.softwareVersion = check->softwareVersion();
    row.unitChecksum = check->unitChecksum();
}

void CheckPortJob::jobText(const JobText& text)
{
    if (!ended && view)
        view->jobText(text);
}

void CheckPortJob::jobNotice(const std::string& text)
{
    if (!ended && view)
        view->jobNotice(text);
}

void CheckPortJob::jobEnded(const JobResult& result)
{
    if (ended)
        return;
    ending.end = result.kind;
    ending.message = result.message;
    ending.toldByJob = true;
    if (view)
        view->jobEnded(result);
    finish(JobRunner::exitStatus(result.kind));
}

void CheckPortJob::finish(int status)
{
    if (ended)
        return;
    ended = true;
    ending.status = status;
    if (!ending.toldByJob)
        ending.end = JobEnd::Interrupted;
    ending.seconds = (seconds ? seconds() : 0) - startSeconds;
    if (view)
        view->jobFinished(ending);
    if (done)
        done(status);
}
