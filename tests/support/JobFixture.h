#pragma once
// The job object in a fresh program directory, with a fake clock and a
// recording user interface, over whatever port a fixture gives it.

#include "jobs/JobControls.h"
#include "jobs/station/StationPorts.h"
#include "serial/SerialBackend.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/JobControlsTestAccess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// What the job told of itself.
class RecordingObserver : public JobObserver {
public:
    std::vector<JobPrompt> prompts;
    std::vector<JobProgress> progress;
    std::vector<JobResult> results;
    std::vector<std::string> notices;
    std::vector<std::string> strayBytes;
    void jobStrayBytes(const std::string& said) override { strayBytes.push_back(said); }
    void jobWaiting(JobPrompt prompt) override { prompts.push_back(prompt); }
    void jobNotice(const std::string& text) override { notices.push_back(text); }
    void jobProgress(const JobProgress& step) override { progress.push_back(step); }
    void jobEnded(const JobResult& result) override { results.push_back(result); }
};

inline const char* jobEndName(JobEnd end)
{
    switch (end) {
    case JobEnd::Verified: return "Verified";
    case JobEnd::Done: return "Done";
    case JobEnd::Current: return "Current";
    case JobEnd::UnitFailure: return "UnitFailure";
    case JobEnd::TimedOut: return "TimedOut";
    case JobEnd::PortError: return "PortError";
    case JobEnd::PortLost: return "PortLost";
    case JobEnd::FileError: return "FileError";
    case JobEnd::Interrupted: return "Interrupted";
    case JobEnd::ProgramError: return "ProgramError";
    }
    return "?";
}

inline void PrintTo(JobEnd end, std::ostream* os)
{
    *os << jobEndName(end);
}

class JobFixture : public ::testing::Test {
protected:
    TempDir home;
    FakeClock clock;
    RecordingUi ui;
    std::unique_ptr<JobControls> form;
    // The log of a station's port jobs; empty: uploads.jsonl in home.
    std::string jobLogPath;

    // A new job object in place of the last; port number n stands for the
    // device devicePrefix + n.
    void makeJob(std::unique_ptr<serial::SerialBackend> backend, const std::string& devicePrefix)
    {
        form.reset();
        form = std::make_unique<JobControls>(ui, clock, std::move(backend), home.path(),
                                        [devicePrefix](int n) { return devicePrefix + std::to_string(n); });
    }

    // Ports 1 to count of a station, each standing for /dev/simN.
    static std::vector<StationPort> simPorts(std::size_t count)
    {
        std::vector<std::string> given;
        for (std::size_t i = 1; i <= count; ++i)
            given.push_back(std::to_string(i));
        std::string error;
        std::vector<StationPort> ports =
            resolveStationPorts(given, [](int n) { return "/dev/sim" + std::to_string(n); }, error);
        EXPECT_EQ(error, "");
        return ports;
    }

    // A job object of a station's port (or of its preparation) over
    // backend, reporting to portUi and logging to uploads.jsonl in the
    // program directory; port n is /dev/simN.
    std::unique_ptr<JobControls> makePortJob(UserInterface& portUi, std::unique_ptr<serial::SerialBackend> backend)
    {
        auto made = std::make_unique<JobControls>(portUi, clock, std::move(backend), home.path(),
                                                  [](int n) { return "/dev/sim" + std::to_string(n); });
        made->setJobLog(jobLogPath.empty() ? home.file("uploads.jsonl") : jobLogPath, "1.0");
        made->FormActivate();
        return made;
    }
};
