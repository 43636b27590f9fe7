// The command line's event loop: descriptors, ticks and the user's
// interrupt wake it; a handler ends it.

#include "cli/loop/PosixEventLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(PosixEventLoop, TicksUntilAHandlerEndsIt)
{
    PosixEventLoop loop(std::chrono::milliseconds(1));
    int ticks = 0;
    loop.onTick([&] {
        if (++ticks == 5)
            loop.quit(7);
    });
    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(ticks, 5);
}

TEST(PosixEventLoop, ADescriptorWithBytesAndAnInterruptWakeIt)
{
    PosixEventLoop loop(std::chrono::hours(1));
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    std::string got;
    int interrupts = 0;
    loop.watch(pipeEnds[0], [&] {
        char block[16];
        const ssize_t n = ::read(pipeEnds[0], block, sizeof block);
        got.append(block, static_cast<std::size_t>(n > 0 ? n : 0));
        // An interrupt arrives while the loop runs, as Ctrl-C does.
        ::raise(SIGINT);
    });
    loop.onInterrupt([&] {
        ++interrupts;
        loop.unwatch(pipeEnds[0]);
        loop.quit(130);
    });
    ASSERT_EQ(::write(pipeEnds[1], "U", 1), 1);
    EXPECT_EQ(loop.run(), 130);
    EXPECT_EQ(got, "U");
    EXPECT_EQ(interrupts, 1);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

} // namespace
