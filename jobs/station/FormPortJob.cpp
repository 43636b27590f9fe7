/*
 * Owns the interface, job object and runner of an upload or factory job at a port, builds the
 * runner over the job object, and reads the upload's figures for the station's end table.
 */
#include "jobs/station/FormPortJob.h"

FormPortJob::FormPortJob(std::unique_ptr<UserInterface> ui, std::unique_ptr<JobControls> form,
                         const JobRunner::Settings& settings, JobRunner::View* view, std::function<void(int)> done,
                         JobRunner::Asker askToProceed)
    : ui(std::move(ui)), jobObject(std::move(form)),
      runner(std::make_unique<JobRunner>(*jobObject, settings, view, std::move(done), std::move(askToProceed)))
{
}

FormPortJob::~FormPortJob()
{
    // The runner, subscribed to the job object, goes first, then the job object, then the
    // interface.
    runner.reset();
    jobObject.reset();
}

void FormPortJob::fillRow(StationRow& row) const
{
    row.recordsSent = jobObject->upload().BlocksSent;
    row.records = jobObject->upload().BlockTotal;
    row.unitChecksum = jobObject->upload().UnitChecksum;
    row.resends = jobObject->upload().Resends;
}

void FormPortJob::closeCapture()
{
    // CloseCapture is called only while capture is on.
    if (jobObject->CaptureEnabled())
        jobObject->CloseCapture();
}
