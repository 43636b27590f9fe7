#pragma once
// The command line's event loop: the job's tick, the ports' descriptors and
// the user's interrupt, waited for in the system, never polled.

#include "serial/Watcher.h"

#include <chrono>
#include <functional>

class EventLoop : public serial::Watcher {
public:
    // Called at every tick until the loop ends.
    virtual void onTick(std::function<void()> tick) = 0;
    // Called when the user interrupts (Ctrl-C, SIGTERM, SIGHUP), on the
    // loop's thread, as often as it happens.
    virtual void onInterrupt(std::function<void()> interrupt) = 0;
    // Runs until quit; returns its status.
    virtual int run() = 0;
    // The loop ends once the work under way returns.
    virtual void quit(int status) = 0;
};
