// Low-latency reception: what the driver is asked, and the adapter's latency
// timer as the system tells it.

#include "serial/LowLatency.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pty.h>
#include <unistd.h>

namespace {

TEST(LowLatency, DriversWithoutTheFlagRefuseQuietly)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeEnds), 0);
    // A pseudo-terminal has no serial driver, a pipe is no terminal at all.
    EXPECT_FALSE(serial::requestLowLatency(slave));
    EXPECT_FALSE(serial::requestLowLatency(pipeEnds[0]));
    EXPECT_FALSE(serial::requestLowLatency(-1));
    // The terminal still works as before.
    ASSERT_EQ(write(slave, "U", 1), 1);
    char c = 0;
    EXPECT_EQ(read(master, &c, 1), 1);
    EXPECT_EQ(c, 'U');
    for (int fd : {master, slave, pipeEnds[0], pipeEnds[1]})
        close(fd);
}

TEST(LowLatency, AdapterLatencyTimerAsTheSystemTellsIt)
{
    TempDir sys;
    struct Case {
        const char* device;
        const char* content; // nullptr: no such file
        int expected;
    };
    const Case cases[] = {
        {"ttyUSB0", "16\n", 16}, {"ttyUSB1", "1\n", 1},   {"ttyUSB2", nullptr, -1},    {"ttyUSB3", "fast\n", -1},
        {"ttyUSB4", "", -1},     {"ttyUSB5", "-3\n", -1}, {"../ttyUSB0", nullptr, -1},
    };
    for (const Case& c : cases) {
        if (!c.content)
            continue;
        const std::string dir = sys.file("bus/usb-serial/devices/") + c.device;
        std::filesystem::create_directories(dir);
        sys.write("bus/usb-serial/devices/" + std::string(c.device) + "/latency_timer", c.content);
    }
    for (const Case& c : cases)
        EXPECT_EQ(serial::adapterLatencyMs(c.device, sys.path()), c.expected) << c.device;
    // A device that is no USB adapter has no timer.
    EXPECT_EQ(serial::adapterLatencyMs("ttyS0", sys.path()), -1);
}

} // namespace
