/*
 * Runs a UnitCheck as a port job. The relay hears the check's events through the subscription,
 * start starts the clock and then the check, and tick passes on only until the job has finished.
 */
#include "jobs/station/CheckPortJob.h"

CheckPortJob::CheckPortJob(std::unique_ptr<UnitCheck> unitCheck, JobView* view, std::function<double()> seconds,
                           std::function<void(int)> done)
    : JobRelay(view, std::move(seconds), std::move(done)), check(std::move(unitCheck)),
      subscription(check->subscribe(*this))
{
}

CheckPortJob::~CheckPortJob()
{
    // Ending the subscription first keeps the check's events from reaching this job while the
    // check is destroyed.
    subscription = {};
    check.reset();
}

void CheckPortJob::start()
{
    startClock();
    check->start();
}

void CheckPortJob::tick()
{
    if (!finished())
        check->tick();
}

void CheckPortJob::interrupt()
{
    if (finished())
        return;
    // Only a running check is told to stop; either way finish records 130, which it maps to
    // Interrupted.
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
