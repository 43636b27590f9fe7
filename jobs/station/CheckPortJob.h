#pragma once
// A check of what a unit holds at a station's port.

#include "jobs/check/UnitCheck.h"
#include "jobs/station/PortJob.h"

#include <memory>

class CheckPortJob : public PortJob, private JobObserver {
public:
    // view hears the check's events; done is told when it has ended.
    CheckPortJob(std::unique_ptr<UnitCheck> check, JobRunner::View* view, std::function<double()> seconds,
                 std::function<void(int)> done);
    ~CheckPortJob() override;

    void start() override;
    void tick() override;
    bool finished() const override { return ended; }
    void interrupt() override;
    const JobRunner::Outcome& outcome() const override { return ending; }
    // A check writes nothing.
    bool writingUnit() const override { return false; }
    void fillRow(StationRow& row) const override;

private:
    void jobText(const JobText& text) override;
    void jobNotice(const std::string& text) override;
    void jobEnded(const JobResult& result) override;
    void finish(int status);

    std::unique_ptr<UnitCheck> check;
    JobRunner::View* view;
    std::function<double()> seconds;
    std::function<void(int)> done;
    bool ended = false;
    double startSeconds = 0;
    JobRunner::Outcome ending;
    // Last, so that it ends first.
    JobObservers::Subscription subscription;
};
