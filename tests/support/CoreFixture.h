#pragma once
// The job object over an in-memory port, a fake clock and a recording user
// interface, in a fresh program directory.

#include "jobs/SequencerTick.h"
#include "jobs/TForm1.h"
#include "serial/MemoryBackend.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TForm1TestAccess.h"
#include "tests/support/TempDir.h"

#include <filesystem>

#include <gtest/gtest.h>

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

class CoreFixture : public ::testing::Test {
protected:
    TempDir home;
    FakeClock clock;
    RecordingUi ui;
    serial::MemoryBackend::Shared line;
    serial::MemoryBackend* port = nullptr;
    std::unique_ptr<TForm1> form;

    void SetUp() override { makeForm(); }

    void makeForm()
    {
        form.reset();
        auto backend = std::make_unique<serial::MemoryBackend>(line);
        port = backend.get();
        form = std::make_unique<TForm1>(ui, clock, std::move(backend), home.path(),
                                        [](int n) { return "/dev/fake" + std::to_string(n); });
    }

    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            clock.now += SequencerTickSeconds;
            form->Timer1Timer();
        }
    }

    std::string written() const { return std::string(line.written.begin(), line.written.end()); }
};
