#pragma once
// Runs one job on the job object as a user would: presses its buttons,
// answers its prompts and keeps how the job ended. A front end watches the
// job through a view, which hears of every event before the runner acts.

#include "jobs/JobEvents.h"
#include "jobs/JobObservers.h"
#include "jobs/JobControls.h"

#include <functional>
#include <string>

class JobRunner : private JobObserver {
public:
    enum class Kind { Convert, Upload, Factory };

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
        // The handshake waits for a unit without its try limit.
        bool waitForUnit = false;
        // Seconds on a steady clock, for the job's time.
        std::function<double()> seconds;
    };

    // How the job ended, once it has.
    struct Outcome {
        int status = -1;
        JobEnd end = JobEnd::Done;
        double seconds = 0; // from start to end
        // The job's own words for its end; empty where it told none.
        std::string message;
        // The job itself told how it ended (not an end from outside, a
        // capture file that did not open or a finished conversion).
        bool toldByJob = false;
    };

    class View : public JobObserver {
    public:
        // The job has ended, after every other event of it.
        virtual void jobFinished(const Outcome&) {}
        void jobEnded(const JobResult&) override {}
    };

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
    bool finished() const { return ended; }
    // Ends the job from outside: capture and port closed, half-made files
    // removed.
    void interrupt();
    const Outcome& outcome() const { return ending; }
    const Settings& settings() const { return config; }

    // 0 done, 1 the job failed, 2 port or file error, 130 interrupted.
    static int exitStatus(JobEnd end);

private:
    void jobWaiting(JobPrompt prompt) override;
    void jobProgress(const JobProgress& progress) override;
    void jobNotice(const std::string& text) override;
    void jobText(const JobText& text) override;
    void jobUnitAnswered() override;
    void jobEnded(const JobResult& result) override;
    void finish(int status);

    JobControls& form;
    Settings config;
    View* view;
    std::function<void(int)> done;
    Asker askToProceed;
    bool ended = false;
    double startSeconds = 0;
    Outcome ending;
    // Last, so that it ends first.
    JobObservers::Subscription subscription;
};
