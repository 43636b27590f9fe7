#pragma once
// The tick and the step a job is in. Each protocol puts its steps in the
// table; the numbers are those the capture file shows, the names say what
// each step does.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class StepSequencer {
public:
    struct Step {
        int16_t number;
        const char* name;
        std::function<void()> run;
        // The unit is talked to: a lost port ends the job here.
        bool talksToUnit;
    };

    // Steps of one protocol; a number taken twice is a fault of this program.
    void add(std::vector<Step> steps);
    const Step* find(int16_t number) const;
    std::vector<int16_t> numbers() const;

    // 0: no job runs.
    int16_t current() const { return step; }
    void go(int16_t number) { step = number; }
    void next() { ++step; }
    void stop() { step = 0; }
    bool idle() const { return step == 0; }
    bool talkingToUnit() const;

    // The timer runs once the window is up.
    bool enabled() const { return timerOn; }
    void enable() { timerOn = true; }

    // A step is under way, from the tick or from the receive path: an error
    // box it shows runs the event loop, and no other step may start then.
    bool busy() const { return underWay; }
    class Busy {
    public:
        explicit Busy(StepSequencer& s) : flag(s.underWay), before(s.underWay) { flag = true; }
        ~Busy() { flag = before; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        bool& flag;
        bool before;
    };

private:
    std::vector<Step> table; // by number
    int16_t step = 0;
    bool timerOn = false;
    bool underWay = false;
};
