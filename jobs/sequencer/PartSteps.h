#pragma once
// A part of a job lists its steps with their numbers and names; the job
// object puts them in the sequencer's table, bound to the part.

#include "jobs/sequencer/StepSequencer.h"

#include <stdexcept>
#include <vector>

template <typename Part> struct PartStep {
    int16_t number;
    const char* name;
    void (Part::*run)();
    bool talksToUnit;
};

// Steps of a part that lives as long as the job object.
template <typename Part>
void addPartSteps(StepSequencer& sequencer, Part& part, const std::vector<PartStep<Part>>& steps)
{
    std::vector<StepSequencer::Step> bound;
    for (const PartStep<Part>& s : steps)
        bound.push_back({s.number, s.name, [&part, run = s.run] { (part.*run)(); }, s.talksToUnit});
    sequencer.add(std::move(bound));
}

// Steps of a part made afresh for each run; find gives the part of the run
// under way, null when there is none: a step reached then is a fault of this
// program.
template <typename Part, typename Find>
void addRunSteps(StepSequencer& sequencer, Find find, const std::vector<PartStep<Part>>& steps)
{
    std::vector<StepSequencer::Step> bound;
    for (const PartStep<Part>& s : steps)
        bound.push_back({s.number, s.name,
                         [find, step = s.run] {
                             Part* part = find();
                             if (!part)
                                 throw std::logic_error("no run of this job is under way");
                             (part->*step)();
                         },
                         s.talksToUnit});
    sequencer.add(std::move(bound));
}
