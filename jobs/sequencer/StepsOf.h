#pragma once
// Each protocol of a job lists its steps with their numbers and names; the
// job object puts them in the sequencer's table, bound to their owner.

#include "jobs/sequencer/StepSequencer.h"

#include <stdexcept>
#include <vector>

template <typename Owner> struct StepOf {
    int16_t number;
    const char* name;
    void (Owner::*run)();
    bool talksToUnit;
};

// Steps of an owner that lives as long as the job object.
template <typename Owner>
void bindSteps(StepSequencer& sequencer, Owner& owner, const std::vector<StepOf<Owner>>& steps)
{
    std::vector<StepSequencer::Step> bound;
    for (const StepOf<Owner>& s : steps)
        bound.push_back({s.number, s.name, [&owner, run = s.run] { (owner.*run)(); }, s.talksToUnit});
    sequencer.add(std::move(bound));
}

// Steps of an owner made afresh for each run; find gives the one of the run
// under way, null when there is none: a step reached then is a fault of this
// program.
template <typename Owner, typename Find>
void bindRunSteps(StepSequencer& sequencer, Find find, const std::vector<StepOf<Owner>>& steps)
{
    std::vector<StepSequencer::Step> bound;
    for (const StepOf<Owner>& s : steps)
        bound.push_back({s.number, s.name,
                         [find, step = s.run] {
                             Owner* owner = find();
                             if (!owner)
                                 throw std::logic_error("no run of this job is under way");
                             (owner->*step)();
                         },
                         s.talksToUnit});
    sequencer.add(std::move(bound));
}
