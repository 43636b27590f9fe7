#pragma once
// An upload or factory job at a station's port: its own job object, run as
// a user would run it.

#include "jobs/UserInterface.h"
#include "jobs/station/PortJob.h"

#include <memory>

class FormPortJob : public PortJob {
public:
    // view hears the job's events; done is told when it has ended.
    FormPortJob(std::unique_ptr<UserInterface> ui, std::unique_ptr<JobControls> form, const JobRunner::Settings& settings,
                JobRunner::View* view, std::function<void(int)> done, JobRunner::Asker askToProceed);
    ~FormPortJob() override;

    void start() override { runner->start(); }
    void tick() override
    {
        if (!runner->finished())
            jobObject->Timer1Timer();
    }
    bool finished() const override { return runner->finished(); }
    void interrupt() override { runner->interrupt(); }
    const JobOutcome& outcome() const override { return runner->outcome(); }
    std::optional<double> unitAnsweredAt() const override { return runner->unitAnsweredAt(); }
    void fillRow(StationRow& row) const override;
    bool unitRecordRefused() const override { return jobObject->unitRecordRefused(); }
    void closeCapture() override;
    JobControls* form() override { return jobObject.get(); }

private:
    // In this order: the runner goes before its form, the form before the
    // interface it reports to.
    std::unique_ptr<UserInterface> ui;
    std::unique_ptr<JobControls> jobObject;
    std::unique_ptr<JobRunner> runner;
};
