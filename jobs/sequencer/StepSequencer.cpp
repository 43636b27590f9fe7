/*
 * Keeps the step table sorted by number, so find can use a binary search. add inserts each step at
 * its place and refuses a number already present, and talkingToUnit looks up the current step.
 */
#include "jobs/sequencer/StepSequencer.h"

#include <algorithm>
#include <stdexcept>

void StepSequencer::add(std::vector<Step> steps)
{
    for (Step& s : steps) {
        // A duplicate throws with the earlier steps of this batch already in the table.
        if (find(s.number))
            throw std::logic_error("step " + std::to_string(s.number) + " is in the table twice");
        auto at = std::lower_bound(table.begin(), table.end(), s.number,
                                   [](const Step& entry, int16_t n) { return entry.number < n; });
        table.insert(at, std::move(s));
    }
}

const StepSequencer::Step* StepSequencer::find(int16_t number) const
{
    auto at = std::lower_bound(table.begin(), table.end(), number,
                               [](const Step& entry, int16_t n) { return entry.number < n; });
    // lower_bound gives the first entry not below number; only an exact match counts, else null.
    return at != table.end() && at->number == number ? &*at : nullptr;
}

std::vector<int16_t> StepSequencer::numbers() const
{
    std::vector<int16_t> numbers;
    numbers.reserve(table.size());
    for (const Step& s : table)
        numbers.push_back(s.number);
    return numbers;
}

bool StepSequencer::talkingToUnit() const
{
    // A current number not in the table, such as 0 when idle, gives false.
    const Step* entry = find(step);
    return entry && entry->talksToUnit;
}
