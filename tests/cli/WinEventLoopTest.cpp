// The command line's event loop on Windows: ticks, events and the console's
// interrupts wake it; a handler ends it.

#include "cli/loop/WinEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct Event {
    serial::WinHandle handle{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    serial::Waitable key() const { return reinterpret_cast<serial::Waitable>(handle.get()); }
};

TEST(WinEventLoop, TicksUntilAHandlerEndsIt)
{
    WinEventLoop loop(std::chrono::milliseconds(1));
    int ticks = 0;
    loop.onTick([&] {
        if (++ticks == 5)
            loop.quit(7);
    });
    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(ticks, 5);
}

TEST(WinEventLoop, ASignalledEventWakesItsHandlerAndNoOther)
{
    WinEventLoop loop(std::chrono::hours(1));
    Event quiet, busy;
    int quietCalls = 0;
    int busyCalls = 0;
    loop.watch(quiet.key(), [&] { ++quietCalls; });
    loop.watch(busy.key(), [&] {
        ++busyCalls;
        ::ResetEvent(busy.handle.get());
        loop.unwatch(busy.key());
        loop.quit(3);
    });
    ASSERT_TRUE(::SetEvent(busy.handle.get()));
    EXPECT_EQ(loop.run(), 3);
    EXPECT_EQ(busyCalls, 1);
    EXPECT_EQ(quietCalls, 0);
}

TEST(WinEventLoop, EverySignalledEventIsServedInOneTurn)
{
    // The wait names only the first; the one after it must not wait for a
    // turn in which the first is quiet.
    WinEventLoop loop(std::chrono::hours(1));
    Event first, second;
    std::string order;
    loop.watch(first.key(), [&] { order += "1"; });
    loop.watch(second.key(), [&] {
        order += "2";
        loop.quit(0);
    });
    ASSERT_TRUE(::SetEvent(first.handle.get()));
    ASSERT_TRUE(::SetEvent(second.handle.get()));
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(order.find('2'), order.size() - 1);
    EXPECT_GE(order.size(), 2u);
}

TEST(WinEventLoop, TheConsolesInterruptsReachTheLoopEachTime)
{
    struct Case {
        DWORD event;
        const char* name;
        bool taken;
    };
    for (const Case& c : {Case{CTRL_C_EVENT, "Ctrl-C", true}, Case{CTRL_BREAK_EVENT, "Ctrl-Break", true},
                          Case{CTRL_LOGOFF_EVENT, "log-off", false}, Case{CTRL_SHUTDOWN_EVENT, "shut-down", false}}) {
        SCOPED_TRACE(c.name);
        WinEventLoop loop(std::chrono::milliseconds(1));
        int interrupts = 0;
        int ticks = 0;
        loop.onInterrupt([&] {
            if (++interrupts == 2)
                loop.quit(130);
        });
        // Raised twice from a tick, as the system's handler thread would;
        // a loop not told ends after a few ticks.
        loop.onTick([&] {
            if (++ticks == 1) {
                EXPECT_EQ(WinEventLoop::consoleControl(c.event), c.taken ? TRUE : FALSE);
                WinEventLoop::consoleControl(c.event);
            }
            if (ticks == 20)
                loop.quit(0);
        });
        EXPECT_EQ(loop.run(), c.taken ? 130 : 0);
        EXPECT_EQ(interrupts, c.taken ? 2 : 0);
    }
}

// Windows ends the program once the handler returns from a closed
// console: it returns only after the loop has ended, and the job with it.
TEST(WinEventLoop, AClosedConsoleWaitsForTheLoopToEnd)
{
    WinEventLoop loop(std::chrono::milliseconds(1));
    std::atomic<bool> handlerReturned{false};
    std::thread systemThread;
    bool returnedBeforeTheJobEnded = true;
    loop.onTick([&] {
        if (!systemThread.joinable())
            systemThread = std::thread([&] {
                EXPECT_EQ(WinEventLoop::consoleControl(CTRL_CLOSE_EVENT), TRUE);
                handlerReturned = true;
            });
    });
    loop.onInterrupt([&] {
        returnedBeforeTheJobEnded = handlerReturned;
        loop.quit(130);
    });
    EXPECT_EQ(loop.run(), 130);
    systemThread.join();
    EXPECT_FALSE(returnedBeforeTheJobEnded);
    EXPECT_TRUE(handlerReturned);
}

} // namespace
