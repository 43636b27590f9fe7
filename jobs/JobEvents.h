#pragma once
// The job's own account of itself: when it waits for the user, how far it
// has come, and how it ended. Front ends decide exit codes, end screens and
// logs from this alone, never from captions or step numbers.

#include <string>

enum class JobEnd {
    Verified,    // done, and the unit's checksum matches the file's
    Done,        // done; this job does not verify
    UnitFailure, // the unit reported a failure or answered nonsense
    TimedOut,    // the unit did not answer in time
    PortError,   // the port could not be opened
    PortLost,    // the port went away during the job
    FileError,   // a file could not be read, written or used
    Interrupted, // stopped from outside
    ProgramError // the job reached a step this program does not have
};

struct JobResult {
    JobEnd kind = JobEnd::Done;
    std::string message;
    // The message has already been shown in an error box.
    bool shownAsError = false;
};

// What the job waits for the user to press next.
enum class JobPrompt {
    ChooseFile,  // the port is open
    StartUpload, // the upload record file is ready
    Proceed,     // the factory screen waits for the jumpers and power
};

struct JobProgress {
    enum class Phase { BootstrapLines, Records };
    Phase phase = Phase::Records;
    int sent = 0;
    int total = 0; // 0 where the total is not known
    // The line the screen shows for it, told before the screen shows it.
    std::string text;
    // What the job still does after the last record (re-boot, queries).
    double secondsAfter = 0;
};

class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual void jobWaiting(JobPrompt) {}
    virtual void jobProgress(const JobProgress&) {}
    // Something the user should hear of that no screen text says: a
    // warning about the file, a record sent again after silence.
    virtual void jobNotice(const std::string&) {}
    virtual void jobEnded(const JobResult& result) = 0;
};
