#pragma once
// The event loop on WaitForMultipleObjects: the ports' events, a steady
// tick, and the console's Ctrl-C and Ctrl-Break through a semaphore of its
// own.

#include "cli/loop/EventLoop.h"
#include "serial/WinHandle.h"

#include "serial/WinApi.h"

#include <map>
#include <optional>
#include <vector>

class WinEventLoop : public EventLoop {
public:
    // Installs the console control handler for its life; one loop at a time.
    explicit WinEventLoop(std::chrono::milliseconds tick);
    ~WinEventLoop() override;
    WinEventLoop(const WinEventLoop&) = delete;
    WinEventLoop& operator=(const WinEventLoop&) = delete;

    void watch(serial::Waitable event, std::function<void()> signalled) override;
    void unwatch(serial::Waitable event) override;
    void onTick(std::function<void()> tick) override { tickHandler = std::move(tick); }
    void onInterrupt(std::function<void()> interrupt) override { interruptHandler = std::move(interrupt); }
    int run() override;
    void quit(int status) override { ended = status; }

    // The console control handler: it only counts the interrupt for the
    // loop's thread; for a closed console it then waits a while for the loop
    // to end. True for the events it takes (Ctrl-C, Ctrl-Break, the console
    // closed).
    static BOOL WINAPI consoleControl(DWORD event);

private:
    void dispatch(std::size_t first);

    std::chrono::milliseconds tick;
    std::map<HANDLE, std::function<void()>> watched;
    std::function<void()> tickHandler;
    std::function<void()> interruptHandler;
    std::optional<int> ended;
    std::vector<HANDLE> handles;
    serial::WinHandle interrupts;
    serial::WinHandle finished; // set once run() has returned
};
