#pragma once
// The user's Enter on standard input, told on the loop's thread: a job's
// "press Enter to proceed".

#include "cli/loop/EventLoop.h"

#include <functional>
#include <memory>

class LineInput {
public:
    virtual ~LineInput() = default;
    // entered is called once, when a line has been read.
    virtual void awaitLine(std::function<void()> entered) = 0;
};

std::unique_ptr<LineInput> makeLineInput(EventLoop& loop);
