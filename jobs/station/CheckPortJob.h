#pragma once
// A check of what a unit holds at a station's port.

#include "jobs/check/UnitCheck.h"
#include "jobs/station/JobRelay.h"
#include "jobs/station/PortJob.h"

#include <memory>

class CheckPortJob : public PortJob, private JobRelay {
public:
    // view hears the check's events; done is told when it has ended.
    CheckPortJob(std::unique_ptr<UnitCheck> check, JobView* view, std::function<double()> seconds,
                 std::function<void(int)> done);
    ~CheckPortJob() override;

    void start() override;
    void tick() override;
    bool finished() const override { return JobRelay::finished(); }
    void interrupt() override;
    const JobOutcome& outcome() const override { return JobRelay::outcome(); }
    std::optional<double> unitAnsweredAt() const override { return JobRelay::unitAnsweredAt(); }
    void fillRow(StationRow& row) const override;

private:
    std::unique_ptr<UnitCheck> check;
    // Last, so that it ends first.
    JobObservers::Subscription subscription;
};
