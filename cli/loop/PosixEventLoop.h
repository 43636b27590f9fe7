#pragma once
// The event loop on poll(2): descriptors, a steady tick, and signals through
// a pipe of its own.

#include "cli/loop/EventLoop.h"

#include <chrono>
#include <map>
#include <optional>
#include <poll.h>
#include <vector>

class PosixEventLoop : public EventLoop {
public:
    // Installs the handlers of SIGINT, SIGTERM and SIGHUP for its life; one
    // loop at a time.
    explicit PosixEventLoop(std::chrono::milliseconds tick);
    ~PosixEventLoop() override;
    PosixEventLoop(const PosixEventLoop&) = delete;
    PosixEventLoop& operator=(const PosixEventLoop&) = delete;

    void watch(serial::Waitable fd, std::function<void()> readable) override;
    void unwatch(serial::Waitable fd) override;
    void onTick(std::function<void()> tick) override { tickHandler = std::move(tick); }
    void onInterrupt(std::function<void()> interrupt) override { interruptHandler = std::move(interrupt); }
    int run() override;
    void quit(int status) override { ended = status; }

private:
    void handleSignals();

    std::chrono::milliseconds tick;
    std::map<int, std::function<void()>> watched;
    std::function<void()> tickHandler;
    std::function<void()> interruptHandler;
    std::optional<int> ended;
    std::vector<pollfd> fds;
    int signalPipe[2] = {-1, -1};
};
