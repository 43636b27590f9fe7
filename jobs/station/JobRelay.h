#pragma once
// What every job run without a person at the buttons has in common: its
// events handed on to a view until it has ended, how it ended, and one call
// of done at the end.

#include "jobs/JobEvents.h"

#include <functional>
#include <optional>
#include <string>

// How a job ended, once it has.
struct JobOutcome {
    int status = -1;
    JobEnd end = JobEnd::Done;
    double seconds = 0; // from start to end
    // The job's own words for its end; empty where it told none.
    std::string message;
    // The job itself told how it ended (not an end from outside, a capture
    // file that did not open or a finished conversion).
    bool toldByJob = false;
};

class JobView : public JobObserver {
public:
    // The job has ended, after every other event of it.
    virtual void jobFinished(const JobOutcome&) {}
    void jobEnded(const JobResult&) override {}
};

// 0 done, 1 the job failed, 2 port or file error, 130 interrupted.
int jobExitStatus(JobEnd end);

class JobRelay : public JobObserver {
public:
    bool finished() const { return ended; }
    const JobOutcome& outcome() const { return ending; }
    // When the unit answered the handshake, on the seconds clock.
    std::optional<double> unitAnsweredAt() const { return answeredAt; }

    void jobWaiting(JobPrompt prompt) override;
    void jobProgress(const JobProgress& progress) override;
    void jobNotice(const std::string& text) override;
    void jobText(const JobText& text) override;
    void jobUnitAnswered() override;
    void jobStrayBytes(const std::string& said) override;
    void jobEnded(const JobResult& result) override;

protected:
    // view (may be null) outlives the relay; seconds is a steady clock.
    JobRelay(JobView* view, std::function<double()> seconds, std::function<void(int status)> done);
    // The job's time counts from now.
    void startClock();
    // The job has ended with status; an end it did not tell itself is
    // taken from the status.
    void finish(int status);

private:
    double now() const { return seconds ? seconds() : 0; }

    JobView* view;
    std::function<double()> seconds;
    std::function<void(int)> done;
    bool ended = false;
    double startSeconds = 0;
    std::optional<double> answeredAt;
    JobOutcome ending;
};
