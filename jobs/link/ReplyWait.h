#pragma once
// A wait for one reply of the unit, held by the step that waits: it counts
// the ticks, knows its limit and what it waits for, and hands the reply over
// once it is whole.

#include <string>

class UnitLink;

class ReplyWait {
public:
    enum class State { Waiting, Replied, TimedOut };
    struct Outcome {
        State state = State::Waiting;
        std::string reply; // the reply up to its terminator, once Replied
    };

    ReplyWait() = default;
    // limit: the tick on which the wait gives up; what: "waiting for ..."
    // as the time-out names it.
    ReplyWait(int limit, std::string what) : tickLimit(limit), text(std::move(what)) {}

    // One tick: on the limit's tick the wait has timed out, whatever has
    // arrived; before it the reply is taken once expected and terminator
    // are in.
    Outcome tick(UnitLink& link, const std::string& expected, char terminator);
    // A tick of a wait whose reply another path takes: only the count.
    bool expired() { return ++ticks >= tickLimit; }

    // Counting starts again, the limit and what is awaited kept.
    void restart() { ticks = 0; }

    int ticksWaited() const { return ticks; }
    int limit() const { return tickLimit; }
    const std::string& awaited() const { return text; }
    // "Timed out waiting for ..."
    std::string timedOutText() const { return "Timed out " + text; }

private:
    int tickLimit = 0;
    int ticks = 0;
    std::string text;
};
