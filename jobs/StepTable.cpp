// Every step of every job in one place: step N's method, the subsystem it
// belongs to, and whether it talks to the unit.

#include "jobs/TForm1.h"

#include <algorithm>

// The table must stay sorted by number, ascending and without duplicates, because findStep
// binary-searches it with lower_bound. An entry out of order could be missed, which is why 999
// sits last although it is an Upload step. The static table is built once, on the first call. The
// last field marks steps that talk to the unit, and runStep and unitStage both read it.
const std::vector<TForm1::StepEntry>& TForm1::stepTable()
{
    using S = Subsystem;
    // clang-format off
    static const std::vector<StepEntry> table = {
        {5, &TForm1::Step5, S::Ports, false},
        {6, &TForm1::Step6, S::Ports, false},
        {9, &TForm1::Step9, S::Ports, false},
        {10, &TForm1::Step10, S::Ports, false},
        {42, &TForm1::Step42, S::Upload, false},
        {44, &TForm1::Step44, S::Upload, true},
        {45, &TForm1::Step45, S::Upload, true},
        {54, &TForm1::Step54, S::Upload, true},
        {55, &TForm1::Step55, S::Upload, true},
        {56, &TForm1::Step56, S::Upload, true},
        {57, &TForm1::Step57, S::Upload, true},
        {58, &TForm1::Step58, S::Upload, true},
        {59, &TForm1::Step59, S::Upload, true},
        {60, &TForm1::Step60, S::Upload, true},
        {66, &TForm1::Step66, S::Upload, true},
        {67, &TForm1::Step67, S::Upload, true},
        {73, &TForm1::Step73, S::Upload, true},
        {74, &TForm1::Step74, S::Upload, true},
        {75, &TForm1::Step75, S::Upload, true},
        {76, &TForm1::Step76, S::Upload, true},
        {77, &TForm1::Step77, S::Upload, true},
        {78, &TForm1::Step78, S::Upload, true},
        {79, &TForm1::Step79, S::Upload, true},
        {80, &TForm1::Step80, S::Upload, true},
        {81, &TForm1::Step81, S::Upload, true},
        {82, &TForm1::Step82, S::Upload, false},
        {83, &TForm1::Step83, S::Upload, false},
        {99, &TForm1::Step99, S::Upload, false},
        {102, &TForm1::Step102, S::Preparation, false},
        {104, &TForm1::Step104, S::Preparation, false},
        {112, &TForm1::Step112, S::Preparation, false},
        {123, &TForm1::Step123, S::Preparation, false},
        {124, &TForm1::Step124, S::Preparation, false},
        {541, &TForm1::Step541, S::Factory, false},
        {544, &TForm1::Step544, S::Factory, true},
        {545, &TForm1::Step545, S::Factory, true},
        {546, &TForm1::Step546, S::Factory, true},
        {548, &TForm1::Step548, S::Factory, true},
        {550, &TForm1::Step550, S::Factory, true},
        {552, &TForm1::Step552, S::Factory, true},
        {568, &TForm1::Step568, S::Factory, true},
        {571, &TForm1::Step571, S::Factory, true},
        {572, &TForm1::Step572, S::Factory, true},
        {573, &TForm1::Step573, S::Factory, true},
        {574, &TForm1::Step574, S::Factory, true},
        {575, &TForm1::Step575, S::Factory, true},
        {576, &TForm1::Step576, S::Factory, true},
        {599, &TForm1::Step599, S::Factory, false},
        {999, &TForm1::Step999, S::Upload, true},
    };
    // clang-format on
    return table;
}

const TForm1::StepEntry* TForm1::findStep(int16_t number)
{
    const auto& table = stepTable();
    // Looking up 55, lower_bound lands on the first entry not below 55, which is 55 itself.
    // Looking up 53, it lands on 54, whose number differs, so the result is null. A number above
    // 999 reaches end().
    auto at = std::lower_bound(table.begin(), table.end(), number,
                               [](const StepEntry& entry, int16_t n) { return entry.number < n; });
    return at != table.end() && at->number == number ? &*at : nullptr;
}

bool TForm1::talkingToUnit() const
{
    // Step 0 (idle) and any number missing from the table count as not talking.
    const StepEntry* entry = findStep(jobState.SeqState);
    return entry && entry->needsPort;
}

TForm1::UnitStage TForm1::unitStage() const
{
    const StepEntry* entry = findStep(jobState.SeqState);
    // Steps that need no port, such as 42, 82, 83 and 99, are Idle even in the middle of an
    // upload.
    if (!entry || !entry->needsPort)
        return UnitStage::Idle;
    // Step 54 sends "GO"; the bootstrap loader's steps load only memory.
    if (entry->subsystem == Subsystem::Factory || entry->number <= 54)
        return UnitStage::NotWritten;
    // Step 75 follows "THANK YOU"; 999 sends a record again.
    if (entry->number >= 75 && entry->number != 999)
        return UnitStage::Written;
    return UnitStage::Writing;
}

void TForm1::runStep(int16_t step)
{
    // Step 0 is the idle state, so nothing runs.
    if (step == 0)
        return;
    const StepEntry* entry = findStep(step);
    if (!entry) {
        const std::string message = "Step " + std::to_string(step) + " is not a step of this program";
        failJob(JobEnd::ProgramError, message);
        return;
    }
    // A step that talks to the unit is not run once the port has stopped being active; portLost
    // ends the job instead.
    if (entry->needsPort && !Serial1.Active()) {
        portLost();
        return;
    }
    (this->*entry->run)();
}
