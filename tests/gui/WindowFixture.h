/*
 * Builds, per test, a job object on a memory backend tied to the fixture's shared port state,
 * rooted at the temporary directory's path plus a trailing slash and given the test's port
 * resolver, then a main window over that job and the fake clock.
 */
#pragma once
// The window over a job object on an in-memory port, in a fresh program
// directory, with the window's own timer off.

#include "jobs/JobControls.h"
#include "app/gui/MainWindow.h"
#include "serial/MemoryBackend.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingUi.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class WindowFixture : public ::testing::Test {
protected:
    QTemporaryDir home;
    serial::MemoryBackend::Shared shared;
    RecordingUi ui;
    FakeClock clock;
    std::unique_ptr<JobControls> core;
    // Declared after core, so the window is destroyed before the job object it was built over.
    std::unique_ptr<MainWindow> window;

    void makeWindow(TSerial::DeviceResolver ports, MainWindow::PortDescriber describePort)
    {
        testApplication();
        ASSERT_TRUE(home.isValid());
        core = std::make_unique<JobControls>(ui, clock, std::make_unique<serial::MemoryBackend>(shared),
                                        home.path().toStdString() + "/", std::move(ports));
        window = std::make_unique<MainWindow>(*core, clock, std::move(describePort), false);
    }
    // testDevice(2) gives "/dev/test2".
    static std::string testDevice(int port) { return "/dev/test" + std::to_string(port); }
};
