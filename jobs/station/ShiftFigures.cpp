/*
 * Counts a shift's units per port and in slots of SlotSeconds from the shift's start, together
 * with the seconds the station ran. runStarted and runEnded add up run time, unitEnded adds each
 * unit, and the rate and chart are read against now.
 */
#include "jobs/station/ShiftFigures.h"

#include <algorithm>

namespace {

// A rate over less than this says more about chance than the line.
constexpr double ShortestRateSeconds = 60;

} // namespace

ShiftFigures::ShiftFigures(double now) : start(now) {}

void ShiftFigures::runStarted(double now)
{
    // A second start without an end keeps the first start time.
    if (!runSince)
        runSince = now;
}

void ShiftFigures::runEnded(double now)
{
    if (runSince) {
        // Clamped at 0, so a clock reading before the start adds nothing.
        ranBefore += std::max(0.0, now - *runSince);
        runSince.reset();
    }
}

void ShiftFigures::unitEnded(double now, const std::string& port, const StationRow& row)
{
    auto& ports = counts.ports;
    auto it = std::find_if(ports.begin(), ports.end(), [&port](const StationCount& p) { return p.port == port; });
    // A port's first unit appends its count, keeping ports in the order of their first unit; the
    // device comes from that row.
    if (it == ports.end())
        it = ports.insert(ports.end(), StationCount{port, row.device, 0, 0});
    const bool passed = unitPassed(row.end);
    ++(passed ? it->passed : it->failed);
    unitSeconds += row.seconds;
    resendCount += row.resends;
    // For example, a unit ending 1250 s after the start falls in slot 2, since 1250/600 truncates
    // to 2.
    const auto slot = static_cast<std::size_t>(std::max(0.0, now - start) / SlotSeconds);
    // Growing the list leaves the skipped slots at zero.
    if (perSlot.size() <= slot)
        perSlot.resize(slot + 1);
    ++(passed ? perSlot[slot].passed : perSlot[slot].failed);
}

void ShiftFigures::reset(double now)
{
    // A run under way goes on, its time counting from the reset.
    const bool running = runSince.has_value();
    *this = ShiftFigures(now);
    if (running)
        runSince = now;
}

double ShiftFigures::runningSeconds(double now) const
{
    return ranBefore + (runSince ? std::max(0.0, now - *runSince) : 0.0);
}

double ShiftFigures::passedPerHour(double now) const
{
    const double ran = runningSeconds(now);
    // For example, 30 passed in 1800 s of running gives 60 per hour.
    return ran >= ShortestRateSeconds ? passed() * 3600.0 / ran : 0;
}

double ShiftFigures::meanUnitSeconds() const
{
    const int units = passed() + failed();
    return units > 0 ? unitSeconds / units : 0;
}

std::vector<ShiftFigures::Slot> ShiftFigures::perTenMinutes(double now) const
{
    std::vector<Slot> all = perSlot;
    // Padded with empty slots up to and including the current one, so the chart reaches now.
    const auto current = static_cast<std::size_t>(std::max(0.0, now - start) / SlotSeconds) + 1;
    if (all.size() < current)
        all.resize(current);
    return all;
}
