#pragma once
// The job object over an in-memory port, a fake clock and a recording user
// interface, in a fresh program directory.

#include "jobs/SequencerTick.h"
#include "serial/MemoryBackend.h"
#include "tests/support/JobFixture.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

class CoreFixture : public JobFixture {
protected:
    serial::MemoryBackend::Shared line;
    serial::MemoryBackend* port = nullptr;

    void SetUp() override { makeForm(); }

    void makeForm()
    {
        form.reset();
        auto backend = std::make_unique<serial::MemoryBackend>(line);
        port = backend.get();
        makeJob(std::move(backend), "/dev/fake");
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
