#pragma once
// One job of the command line: the job run as a user would run it, its
// text printed, and the exit status from the job's own account of how it
// ended.

#include "jobs/JobControls.h"
#include "jobs/station/JobRunner.h"
#include "cli/CliOutput.h"
#include "cli/JobPrinter.h"

#include <functional>
#include <memory>
#include <ostream>

class CliJob {
public:
    using Kind = JobRunner::Kind;
    struct Settings : JobRunner::Settings {
        // Progress as a redrawn bar instead of plain lines.
        bool terminal = false;
        // The terminal's width; the progress line stays within it.
        int columns = 80;
    };
    using Outcome = JobRunner::Outcome;

    // done receives the exit status; askToProceed is called once the factory
    // screen waits for the unit and calls its argument when the user is ready.
    CliJob(JobControls& form, const Settings& settings, std::ostream& out, std::function<void(int status)> done,
           JobRunner::Asker askToProceed);

    void start() { runner.start(); }
    bool finished() const { return runner.finished(); }
    // Ends the job from outside (Ctrl-C, SIGTERM, SIGHUP): capture and port
    // closed, half-made files removed.
    void interrupt() { runner.interrupt(); }
    const Outcome& outcome() const { return runner.outcome(); }

    static JobPrinter::Settings printerSettings(const Settings& settings);

private:
    StreamOutput output;
    JobPrinter printer;
    JobRunner runner;
};
