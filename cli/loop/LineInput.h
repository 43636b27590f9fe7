#pragma once
// The user's Enter on standard input, told on the loop's thread: a job's
// "press Enter to proceed".

#include "cli/loop/EventLoop.h"

#include <functional>
#include <memory>
#include <string>

class LineInput {
public:
    virtual ~LineInput() = default;
    // entered is called once, when a line has been read.
    virtual void awaitLine(std::function<void()> entered) = 0;
    // Every line from now on, as each is read (a scanner's serial numbers),
    // without its line end, then ended once at the input's end; not with
    // awaitLine.
    virtual void readLines(std::function<void(const std::string& line)> line, std::function<void()> ended) = 0;
};

std::unique_ptr<LineInput> makeLineInput(EventLoop& loop);
