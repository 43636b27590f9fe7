#pragma once
// Runs one job on the job object as a user would: presses its buttons,
// answers its prompts and keeps how the job ended. A front end watches the
// job through a view, which hears of every event before the runner acts.

#include "jobs/JobKinds.h"
#include "jobs/JobObservers.h"
#include "jobs/JobControls.h"
#include "jobs/station/JobRelay.h"

#include <functional>
#include <optional>
#include <string>

class JobRunner : private JobRelay {
public:
    using Kind = JobKind;

    struct Settings {
        Kind kind = Kind::Upload;
        std::string port;
        std::string baud;
        std::string file;
        bool capture = false;
        bool conversionImage = false;
        bool fast = false;
        // Faults of the file that the conversion refuses become warnings.
        bool force = false;
        // The unit is asked what it holds before an upload, and left as it
        // is when it holds the file.
        bool skipCurrent = false;
        // What each unit's record says of the bench and the unit.
        UnitRecordTags tags;
        // The handshake waits for a unit without its try limit.
        bool waitForUnit = false;
        // The file as the user gave it, where file holds records made of it.
        std::optional<JobControls::GivenFile> givenFile;
        // Seconds on a steady clock, for the job's time.
        std::function<double()> seconds;
    };

    using Outcome = JobOutcome;
    using View = JobView;

    // Called once the factory screen waits for the unit; calls its argument
    // when the user is ready.
    using Asker = std::function<void(std::function<void()> proceed)>;

    // view (may be null) and form outlive the runner; done gets the exit
    // status.
    JobRunner(JobControls& form, Settings settings, View* view, std::function<void(int status)> done, Asker askToProceed);
    ~JobRunner() override;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    void start();
    using JobRelay::finished;
    // Ends the job from outside: capture and port closed, half-made files
    // removed.
    void interrupt();
    using JobRelay::outcome;
    using JobRelay::unitAnsweredAt;

private:
    void jobWaiting(JobPrompt prompt) override;

    JobControls& form;
    Settings config;
    Asker askToProceed;
    // Last, so that it ends first.
    JobObservers::Subscription subscription;
};
